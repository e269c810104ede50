// The window messages the module sends to the modeller's window, and the
// values they carry. Every request is sent with SendMessageA; the result is
// tested only against zero (nonzero: done, zero: refused). The mode query and
// the three get requests are answered through ReturnData before SendMessageA
// returns; the set requests are answered by the message result alone.
#pragma once

#include <windows.h>

// Requests, in the order of one run.
constexpr UINT HM_QUERY_STATE = WM_USER + 200;   // wParam QUERY_EDIT_MODE; reply: pointer to the int32 mode
constexpr UINT HM_GET_VERTICES = WM_USER + 201;  // reply: vertex array, n
constexpr UINT HM_GET_FACES = WM_USER + 203;     // reply: face array, m
constexpr UINT HM_GET_LINKS = WM_USER + 205;     // reply: bound-record array, g
constexpr UINT HM_SET_VERTICES = WM_USER + 202;  // wParam vertex array, lParam new n
constexpr UINT HM_SET_FACES = WM_USER + 204;     // wParam face array, lParam m
constexpr UINT HM_SET_LINKS = WM_USER + 206;     // wParam bound-record array, lParam new g

static_assert(HM_QUERY_STATE == 1224 && HM_GET_VERTICES == 1225 && HM_SET_VERTICES == 1226 &&
                  HM_GET_FACES == 1227 && HM_SET_FACES == 1228 && HM_GET_LINKS == 1229 &&
                  HM_SET_LINKS == 1230,
              "host message numbers");

// wParam of HM_QUERY_STATE: which state is asked for.
constexpr WPARAM QUERY_EDIT_MODE = 101;

// The editing mode value in which the command may run.
constexpr int EDIT_MODE_POINTS = 1;

// What GetType reports: a module that edits the mesh.
constexpr int PLUGIN_KIND_MESH_EDIT = 3;
