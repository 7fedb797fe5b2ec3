/* A caller built as Microsoft's compiler builds one: clang for the
 * i686-pc-windows-msvc or x86_64-pc-windows-msvc target, which decorates and
 * lays out as that compiler does, with nothing but addp.h and no C runtime.
 * The Windows tests link it with lld-link against each import library and
 * read its import table, which must name every function exactly as addp.dll
 * exports it. It is never run (no 32-bit code runs here); were it run, every
 * function would refuse the handle that is not one. */
#include "addp.h"

static void ADDP_CALL onResults(ADDPHandle* handle, uintptr_t userData) {
    (void)handle;
    (void)userData;
}

int __cdecl msvcClientEntry(void);

int __cdecl msvcClientEntry(void) {
    static const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    ADDPHandle* none = ADDPOpen(0);
    ADDPDeviceRecord record;
    char text[256];
    int refused = 0;

    refused += ADDPGetLastError(none) == ADDP_FAILURE;
    refused += ADDPGetLastErrorMessage(none, text, sizeof text) == ADDP_FAILURE;
    refused += ADDPStartSyncSearch(none) == ADDP_FAILURE;
    refused += ADDPStartSyncSearchEx(none, 1000, 2000) == ADDP_FAILURE;
    refused += ADDPStartAsyncSearchCallback(none, onResults, 0) == ADDP_FAILURE;
    refused += ADDPStartAsyncSearchMessage(none, (void*)0, 0x8002, 0) == ADDP_FAILURE;
    refused += ADDPStartAsyncSearchEvent(none, 0) == ADDP_FAILURE;
    refused += ADDPGetSearchResultCount(none) == ADDP_FAILURE;
    refused += ADDPGetSearchResults(none, &record, 1) == ADDP_FAILURE;
    ADDPStopSearch(none);
    refused += ADDPGetDeviceInfo(none, mac, &record) == ADDP_FAILURE;
    refused += ADDPRebootDevice(none, mac, "secret") == ADDP_FAILURE;
    refused +=
        ADDPSetNetwork(none, mac, 0x0A01A8C0u, 0x00FFFFFFu, 0x0101A8C0u, "secret") == ADDP_FAILURE;
    refused += ADDPSetDHCP(none, mac, 1, "secret") == ADDP_FAILURE;
    ADDPClose(none);
    return refused == 13 ? 0 : 1;
}
