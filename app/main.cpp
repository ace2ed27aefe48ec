/*
 * Entry point: hands the instance and command line to the application object.
 */
#include <windows.h>

#include "app/minizum_app.h"

static CMinizumApp theApp;

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR cmdLine, int) { return theApp.Run(inst, cmdLine); }
