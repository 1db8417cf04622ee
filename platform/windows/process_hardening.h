// What the Windows program does first, before it loads anything: it runs
// with administrator rights, often from a folder others can write to (a CD
// copied to Downloads or to a share).
#pragma once

namespace qov {

// DLLs that are not loaded yet come from the system folder only, never from
// the program's own folder or the current folder; and Windows shows no
// "There is no disk in the drive" box for a drive probe or a read from a CD
// that was taken out: those fail quietly, as the installer expects.
void harden_process();

} // namespace qov
