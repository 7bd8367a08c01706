// Windows library entry: the module needs no work at load or unload. It is
// linked without the C runtime's start-up code, so the loader calls
// DllMainCRTStartup directly; it only hands over to DllMain.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return DllMain(instance, reason, reserved);
}
