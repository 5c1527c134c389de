// Resource and command ids of the application, next to the framework's standard ones.
#pragma once

#include "platform/StdIds.h"

enum : int {
    IDD_ABOUTBOX = 100,
    IDR_MAINFRAME = 128,  // menu, accelerators, toolbar, icon and template string
    IDR_MORROWTYPE = 129, // the second icon group
    // The view commands (menu only: no accelerator, no toolbar button).
    ID_LOAD_IMAGEDATA = 32771,
    ID_FREE_CAMERA_MOVE = 32772,
    ID_SAVE_SOURCE_FILE = 32773,
    ID_FOCUS_CAMERA_MOVE = 32774,
    ID_SAVE_WARPED_FILE = 32775,
    // A warped image as RGB-D (Save menu, after the two saves).
    ID_SAVE_WARPED_RGBD = 32780,
    // The display (View menu).
    ID_VIEW_ACTUAL_SIZE = 32790,
    ID_VIEW_FIT_TO_WINDOW = 32791,
    ID_VIEW_ZOOM_IN = 32792,
    ID_VIEW_ZOOM_OUT = 32793,
    ID_VIEW_EPIPOLE_OVERLAY = 32794,
    ID_VIEW_DISOCCLUSION_OVERLAY = 32795,
    ID_VIEW_VIEW_OVERLAY = 32796, // the view each position of a view set's frame came from
    ID_VIEW_SEED_RASTER = 32797,  // imported sources through the seed raster (first view only)
    // Live navigation (Camera menu).
    ID_CAMERA_ORBIT_LEFT = 32800,
    ID_CAMERA_ORBIT_RIGHT = 32801,
    ID_CAMERA_ORBIT_UP = 32802,
    ID_CAMERA_ORBIT_DOWN = 32803,
    ID_CAMERA_FORWARD = 32804,
    ID_CAMERA_BACK = 32805,
    ID_CAMERA_PAN_LEFT = 32806,
    ID_CAMERA_PAN_RIGHT = 32807,
    ID_CAMERA_HOME = 32808,
    ID_CAMERA_COPY = 32809,
    // The camera's history (Camera menu; Edit > Undo undoes camera moves too).
    ID_CAMERA_PASTE = 32810,
    ID_CAMERA_UNDO = 32811,
    ID_CAMERA_REDO = 32812,
    // Camera > Go to View 1 to 9: the camera of a view of the source (keys 1 to 9).
    ID_CAMERA_GOTO_VIEW1 = 32820,
    ID_CAMERA_GOTO_VIEW9 = 32828,
    // View > Compare: the picture against the image its camera captured (radio items), and the
    // key that flickers between the two.
    ID_VIEW_COMPARE_OFF = 32830,
    ID_VIEW_COMPARE_FLICKER = 32831,
    ID_VIEW_COMPARE_WIPE = 32832,
    ID_VIEW_COMPARE_SIDE = 32833,
    ID_VIEW_COMPARE_DIFFERENCE = 32834,
    ID_VIEW_COMPARE_TOGGLE = 32835,
    // Named camera bookmarks of the source (Camera menu and its Bookmarks submenu).
    ID_CAMERA_ADD_BOOKMARK = 32850,
    ID_CAMERA_DELETE_BOOKMARK = 32851,
    ID_CAMERA_BOOKMARK1 = 32852, // the bookmarks, 1 to 10, in the order they were added
    ID_CAMERA_BOOKMARK10 = 32861,
    // The message dock (View menu) and the cancel of a slow live frame (Esc).
    ID_VIEW_MESSAGES = 32862,
    ID_CAMERA_CANCEL_FRAME = 32863,
    // Camera paths (Camera menu): record the live frames' cameras, play a pose-trace file, stop.
    ID_CAMERA_RECORD_PATH = 32870,
    ID_CAMERA_PLAY_PATH = 32871,
    ID_CAMERA_STOP_PATH = 32872,
};
