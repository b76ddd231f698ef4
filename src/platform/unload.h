#pragma once

// Objects the library keeps for the life of the process (a parsed
// certificate, a fetched cipher, idle compression streams, the network
// library's global state) are released when the library is unloaded from a
// process that goes on (FreeLibrary of the Windows DLL, dlclose of the
// shared library), so that loading and unloading in a loop leaves nothing
// behind; the Windows DLL's own OpenSSL is shut down after them. At the end
// of a process they are left to the process's end: on Windows other threads
// may have stopped anywhere, on POSIX the system's OpenSSL has shut down.
namespace platform {

using Release = void (*)(void* object);

// Registers `release(object)` to run at unloading. False when the table is
// full: the object is then kept until the process ends. Safe from any thread.
bool releaseAtUnload(Release release, void* object);

// Whether anything is registered.
bool releasesRegistered();

// Runs the registered releases, the newest first, and forgets them. Only the
// unloading calls it (the DLL entry, the shared library's finaliser), when
// no call of the library can be running.
void runReleasesAtUnload();

}  // namespace platform
