// GDI+ for the whole process: every part that draws with it (the program in any run mode, the
// window bases, the setup plug-in) starts it here, once on first use, and it is left running
// until the process ends.
#pragma once

void EnsureGdiplus();
