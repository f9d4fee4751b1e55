// The Windows entry function: runs the program's start-up sequence and returns its exit code, 0.
#include <windows.h>

#include "app/startup.h"

// The program reads no command line and no show code of its own: the launcher's show request is
// taken from the start-up information when the window is first shown.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return noruteka::RunApplication(&noruteka::CreateMainForm); }
