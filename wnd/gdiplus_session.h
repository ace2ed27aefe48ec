// GDI+ for the window bases: started once per process on first use, whichever run mode the
// program is in, and left running until the process ends.
#pragma once

void EnsureGdiplus();
