# The rules every 32-bit Windows target of the project follows, in one place:
# the Windows 7 API level with lean headers, the toolchain's runtime linked in
# (the programs and the DLL run on machines and Wine prefixes without MinGW's
# DLLs), and one output folder for everything that runs.
#
#   cnp_windows_target(TARGET)
#
# The output folder is CNP_WINDOWS_BIN_DIR, by default the bin/ folder of the
# calling project's build tree (build/windows/bin for the main build).

set(CNP_WINDOWS_DEFINITIONS _WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
set(CNP_WINDOWS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

function(cnp_windows_target target)
  if(NOT CNP_WINDOWS_BIN_DIR)
    set(CNP_WINDOWS_BIN_DIR ${PROJECT_BINARY_DIR}/bin)
  endif()
  get_target_property(kind ${target} TYPE)
  # PUBLIC: the headers of a library include windows.h for its users too.
  target_compile_definitions(${target} PUBLIC ${CNP_WINDOWS_DEFINITIONS})
  if(kind STREQUAL "EXECUTABLE" OR kind STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE ${CNP_WINDOWS_STATIC_RUNTIME})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CNP_WINDOWS_BIN_DIR})
  endif()
endfunction()

# cnp_windows_path(VAR PATH): PATH as the programs under Wine take it, drive Z:
# being the Unix root (the scripts' cnp_windows_path does the same).
function(cnp_windows_path var path)
  string(REPLACE "/" "\\" windows_path "Z:${path}")
  set(${var} "${windows_path}" PARENT_SCOPE)
endfunction()
