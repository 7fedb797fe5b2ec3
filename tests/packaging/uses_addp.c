/* A plain C program that uses the installed discovery library. */
#include <addp.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    ADDPHandle* handle = ADDPOpen(0x44494749u);
    char text[64];
    int32_t found;
    if (handle == NULL) {
        fprintf(stderr, "ADDPOpen failed\n");
        return 1;
    }
    if (ADDPGetLastError(handle) != 0 || ADDPGetLastErrorMessage(handle, text, sizeof text) != 0 ||
        strcmp(text, "Operation succeeded") != 0) {
        fprintf(stderr, "unexpected last error\n");
        return 1;
    }
    /* Nothing answers on an empty private network: the search ends with 0. */
    found = ADDPStartSyncSearchEx(handle, 100, 300);
    if (found != 0 || ADDPGetSearchResultCount(handle) != 0) {
        fprintf(stderr, "search found %d\n", (int)found);
        return 1;
    }
    ADDPClose(handle);
    if (ADDPGetLastError(handle) != -1) {
        fprintf(stderr, "closed handle still answers\n");
        return 1;
    }
    printf("ok: record %u bytes\n", (unsigned)sizeof(ADDPDeviceRecord));
    return 0;
}
