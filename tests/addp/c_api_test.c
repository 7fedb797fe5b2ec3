/* A plain C program against the shared library: the header is C, the record
 * layout holds (the header checks it with _Static_assert here) and the
 * functions are there. Opens no socket. */
#include "addp.h"

#include <stdio.h>
#include <string.h>

/* Counts failed CHECKs; main exits 1 if this count is not zero. */
static int failures = 0;

/* A failed check is reported and counted, and the program goes on, so one run reports every
   failure. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* A non-null callback, so that the last call below is refused because the handle is closed and not
   because of its arguments. */
static void ADDP_CALL onResults(ADDPHandle* handle, uintptr_t userData) {
    (void)handle;
    (void)userData;
}

int main(void) {
    ADDPHandle* h;
    char text[32];
    ADDPDeviceRecord record;

    /* The record size must match the layout the library expects. */
    CHECK(sizeof(ADDPDeviceRecord) == 1144);
    /* A magic value of 0 yields no handle. */
    CHECK(ADDPOpen(0) == NULL);
    h = ADDPOpen(0x44494749u);
    CHECK(h != NULL);
    CHECK(ADDPGetLastError(h) == 0);
    /* The buffer is filled with 'x' so the strcmp below also shows that the message was
       terminated. */
    memset(text, 'x', sizeof text);
    CHECK(ADDPGetLastErrorMessage(h, text, sizeof text) == 0);
    CHECK(strcmp(text, "Operation succeeded") == 0);
    /* A size of 1 fits only the terminator, and the call still succeeds. */
    CHECK(ADDPGetLastErrorMessage(h, text, 1) == 0 && text[0] == '\0');
    CHECK(ADDPGetSearchResultCount(h) == 0);
    /* Asking for zero records is an error, while asking for one when none are waiting returns 0. */
    CHECK(ADDPGetSearchResults(h, &record, 0) == -1);
    CHECK(ADDPGetSearchResults(h, &record, 1) == 0);
    CHECK(ADDPStartAsyncSearchCallback(h, NULL, 0) == -1);
    CHECK(ADDPStartAsyncSearchMessage(h, &record, 0x8002, 0) == -1); /* never attached */
    CHECK(ADDPStartAsyncSearchEvent(h, -1) == -1);
    CHECK(ADDPStartSyncSearchEx(h, 0, 1000) == -1);
    CHECK(ADDPAttachWindow(NULL, NULL) == -1);
    ADDPDetachWindow(&record);
    ADDPStopSearch(h);
    ADDPClose(h);
    /* After ADDPClose, the handle is refused. */
    CHECK(ADDPGetLastError(h) == -1);
    CHECK(ADDPStartAsyncSearchCallback(h, onResults, 0) == -1);

    if (failures == 0) {
        puts("c api: all checks passed");
    }
    return failures == 0 ? 0 : 1;
}
