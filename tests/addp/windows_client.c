/* A Windows C program built against addp.h and the import library of the
 * 32-bit and of the 64-bit DLL by addp_windows_dll_test, which only reads its
 * import table: it calls every function, so the table must name each one
 * exactly as the DLL exports it. Run, it checks that a value that was never a
 * handle makes every function fail without doing anything: no socket is
 * opened, nothing is sent. (wine_api_test.c is the program that runs.) */
#include "addp.h"

#include <stdio.h>
#include <windows.h>

static int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

static void ADDP_CALL onResults(ADDPHandle* handle, uintptr_t userData) {
    (void)handle;
    (void)userData;
}

int main(void) {
    static const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    ADDPHandle* none = NULL;
    ADDPDeviceRecord record;
    char text[256];
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, NULL);

    CHECK(ADDPOpen(0) == NULL);
    ADDPClose(none);
    CHECK(ADDPGetLastError(none) == -1);
    CHECK(ADDPGetLastErrorMessage(none, text, sizeof text) == -1);
    CHECK(ADDPStartSyncSearch(none) == -1);
    CHECK(ADDPStartSyncSearchEx(none, 1000, 2000) == -1);
    CHECK(ADDPStartAsyncSearchCallback(none, onResults, 0) == -1);
    CHECK(ADDPStartAsyncSearchMessage(none, GetDesktopWindow(), WM_APP + 2, 0) == -1);
    /* The event HANDLE travels in the int parameter. */
    CHECK(ADDPStartAsyncSearchEvent(none, (int)(intptr_t)event) == -1);
    CHECK(ADDPGetSearchResultCount(none) == -1);
    CHECK(ADDPGetSearchResults(none, &record, 1) == -1);
    ADDPStopSearch(none);
    CHECK(ADDPGetDeviceInfo(none, mac, &record) == -1);
    CHECK(ADDPRebootDevice(none, mac, "secret") == -1);
    CHECK(ADDPSetNetwork(none, mac, 0x0A01A8C0u, 0x00FFFFFFu, 0x0101A8C0u, "secret") == -1);
    CHECK(ADDPSetDHCP(none, mac, 1, "secret") == -1);

    CloseHandle(event);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("every function refused a value that is not a handle");
    return 0;
}
