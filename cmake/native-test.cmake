# The rule of every native GoogleTest program (GoogleTest from the
# distribution): cnp_native_test(NAME source... LINK library...) builds NAME
# from the sources, links the libraries and GoogleTest with its main, and
# registers it with CTest.
find_package(GTest REQUIRED)

function(cnp_native_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
