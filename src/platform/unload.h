#pragma once

// Objects the library keeps for the life of the process (a parsed
// certificate, a fetched cipher, idle compression streams, the network
// library's global state) are released when the Windows DLL is unloaded from
// a process that goes on (FreeLibrary), so that loading and unloading in a
// loop leaves nothing behind; the DLL's own OpenSSL is shut down after them.
// At the end of a process, and on POSIX, where OpenSSL is the system's and
// may already be shut down, they are left to the process's end.
namespace platform {

using Release = void (*)(void* object);

// Registers `release(object)` to run at unloading. False when the table is
// full: the object is then kept until the process ends. Safe from any thread.
bool releaseAtUnload(Release release, void* object);

// Runs the registered releases, the newest first, and forgets them. Only the
// DLL entry calls it, when no call of the library can be running.
void runReleasesAtUnload();

}  // namespace platform
