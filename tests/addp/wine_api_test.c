/* The discovery library as a Windows program uses it: this console program,
 * built for 64-bit Windows against addp.h and the import library of the
 * 64-bit addp.dll, calls the 16 functions under Wine while addp-sim answers
 * in the same private network namespace. wine_api_test.sh builds it, starts
 * the simulated devices listed in kDevices (plus one whose answers are too
 * long and one that never answers) and runs it twice:
 *   one-address    only 127.0.0.1 on lo: searches in the three background
 *                  modes and blocking, device queries, the three commands,
 *                  refusals and the time-outs of a query and of a command;
 *   two-addresses  127.0.0.1 and 127.0.0.2 on lo: a request from each
 *                  address, records naming the address they came in on, and
 *                  commands that first ask on which address the device is.
 * Prints what Winsock reports as the local addresses, each check that fails,
 * and exits 0 only when none did. */
#include "addp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;
/* How many loopback addresses this pass has, and a window of the main thread
 * for notifications. */
static int localAddressCount = 1;
static HWND notifyWindow = NULL;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

#define CHECK_TEXT(got, want)                                                                      \
    do {                                                                                           \
        if (strcmp((got), (want)) != 0) {                                                          \
            fprintf(stderr, "%s:%d: check failed: \"%s\" is not \"%s\"\n", __FILE__, __LINE__,     \
                    (got), (want));                                                                \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

enum {
    kMagic = ADDP_MAGIC,
    kMessage = WM_APP + 2,
    kDeviceCount = 4,
    kInterfaceCount = 2,
    /* Long enough for a slow machine; a working search answers in well under a second. */
    kSearchLimitMs = 20000,
    /* The library's own deadlines, which a caller cannot shorten. */
    kQueryTimeoutMs = 5000,
    kCommandTimeoutMs = 30000,
    /* GetTickCount64 may step by up to a scheduler tick. */
    kTickSlackMs = 100,
};

static const char kPassword[] = "vexo";

typedef struct Device {
    uint8_t mac[6];
    uint8_t ip[4];
    uint8_t mask[4];
    uint8_t gateway[4];
    uint8_t dhcp;
    const char* name;
} Device;

/* As wine_api_test.sh starts them. The third refuses every command with
 * result 2, error 7 and its text; the fourth sends 200 datagrams of random
 * bytes (empty ones among them) before each answer. The simulator also runs
 * a device whose answers are longer than a receiver keeps: it must never show
 * up. */
static const Device kDevices[kDeviceCount] = {
    {{0x02, 0x00, 0x00, 0x00, 0x11, 0x01},
     {192, 0, 2, 10},
     {255, 255, 255, 0},
     {192, 0, 2, 1},
     0,
     "Banco 1"},
    {{0x02, 0x00, 0x00, 0x00, 0x11, 0x02},
     {198, 51, 100, 20},
     {255, 255, 255, 0},
     {198, 51, 100, 1},
     1,
     "Banco 2"},
    {{0x02, 0x00, 0x00, 0x00, 0x11, 0x03},
     {203, 0, 113, 30},
     {255, 255, 255, 0},
     {203, 0, 113, 1},
     0,
     "Banco 3"},
    {{0x02, 0x00, 0x00, 0x00, 0x11, 0x04},
     {192, 0, 2, 40},
     {255, 255, 255, 0},
     {192, 0, 2, 1},
     0,
     "Banco 4"},
};
static const char kRefusalText[] = "Configurazione bloccata";
/* Simulated, but never answers anything. */
static const uint8_t kSilentMac[6] = {0x02, 0x00, 0x00, 0x00, 0x11, 0x0F};
/* Not simulated at all. */
static const uint8_t kAbsentMac[6] = {0x02, 0x00, 0x00, 0x00, 0x11, 0x99};
/* Answers only with datagrams too long to keep. */
static const uint8_t kOversizeMac[6] = {0x02, 0x00, 0x00, 0x00, 0x11, 0x05};
static const uint8_t kAllDevices[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* An IPv4 address as the library passes it: network byte order. */
static uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

static uint32_t ipv4Of(const uint8_t bytes[4]) {
    return ipv4(bytes[0], bytes[1], bytes[2], bytes[3]);
}

static uint32_t interfaceAddress(int index) {
    return ipv4(127, 0, 0, (uint8_t)(1 + index));
}

static ULONGLONG now(void) {
    return GetTickCount64();
}

static const char* lastErrorText(ADDPHandle* h) {
    static char text[256];
    memset(text, 0, sizeof text);
    if (ADDPGetLastErrorMessage(h, text, sizeof text) != 0) {
        strcpy(text, "(no last error)");
    }
    return text;
}

static void checkLastError(ADDPHandle* h, int32_t code, const char* text) {
    CHECK(ADDPGetLastError(h) == code);
    CHECK_TEXT(lastErrorText(h), text);
}

static ADDPHandle* openHandle(void) {
    ADDPHandle* h = ADDPOpen(kMagic);
    CHECK(h != NULL);
    return h;
}

/* ---- What the library gets to see of this host ---------------------------------- */

/* Prints every IPv4 address GetAdaptersAddresses reports, as the library asks
 * for them, and checks that each of the expected loopback addresses is among
 * them, up and usable. */
static void localAddresses(int expectedInterfaces) {
    int found[kInterfaceCount] = {0};
    ULONG size = 16 * 1024;
    IP_ADAPTER_ADDRESSES* adapters = NULL;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        free(adapters);
        adapters = (IP_ADAPTER_ADDRESSES*)malloc(size);
        if (adapters == NULL) {
            break;
        }
        status = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST,
                                      NULL, adapters, &size);
    }
    CHECK(status == ERROR_SUCCESS);
    if (status == ERROR_SUCCESS) {
        for (const IP_ADAPTER_ADDRESSES* a = adapters; a != NULL; a = a->Next) {
            printf("adapter %s: type %lu, status %d\n", a->AdapterName, (unsigned long)a->IfType,
                   (int)a->OperStatus);
            for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != NULL;
                 u = u->Next) {
                const struct sockaddr_in* in = (const struct sockaddr_in*)u->Address.lpSockaddr;
                const uint8_t* b = (const uint8_t*)&in->sin_addr.s_addr;
                printf("  address %u.%u.%u.%u/%u, dad state %d\n", b[0], b[1], b[2], b[3],
                       u->OnLinkPrefixLength, (int)u->DadState);
                for (int i = 0; i < kInterfaceCount; ++i) {
                    if (in->sin_addr.s_addr == interfaceAddress(i) &&
                        a->OperStatus == IfOperStatusUp && u->DadState == IpDadStatePreferred) {
                        found[i] = 1;
                    }
                }
            }
        }
    }
    free(adapters);
    for (int i = 0; i < kInterfaceCount; ++i) {
        CHECK(found[i] == (i < expectedInterfaces));
    }
}

/* ---- Records ------------------------------------------------------------------- */

/* How many records came from each device, on each local address. */
typedef struct Tally {
    int count[kDeviceCount][kInterfaceCount];
    int strangers;
} Tally;

static int deviceIndex(const uint8_t mac[6]) {
    for (int i = 0; i < kDeviceCount; ++i) {
        if (memcmp(kDevices[i].mac, mac, 6) == 0) {
            return i;
        }
    }
    return -1;
}

static void checkRecord(const ADDPDeviceRecord* r, const Device* d) {
    CHECK(r->record_size == sizeof(ADDPDeviceRecord));
    CHECK(r->magic == kMagic);
    CHECK(memcmp(r->mac, d->mac, 6) == 0);
    CHECK(r->ip_address == ipv4Of(d->ip));
    CHECK(r->subnet_mask == ipv4Of(d->mask));
    CHECK(r->gateway == ipv4Of(d->gateway));
    CHECK(r->dhcp_enabled == d->dhcp);
    CHECK_TEXT(r->device_name, d->name);
}

static void count(Tally* tally, const ADDPDeviceRecord* r) {
    const int device = deviceIndex(r->mac);
    int address = -1;
    for (int i = 0; i < kInterfaceCount; ++i) {
        if (r->interface_address == interfaceAddress(i)) {
            address = i;
        }
    }
    CHECK(device >= 0 && address >= 0);
    if (device < 0 || address < 0) {
        ++tally->strangers;
        return;
    }
    checkRecord(r, &kDevices[device]);
    ++tally->count[device][address];
}

/* Takes the waiting records one at a time, as the wizard does. */
static void drain(ADDPHandle* h, Tally* tally) {
    ADDPDeviceRecord record;
    while (ADDPGetSearchResultCount(h) > 0) {
        memset(&record, 0, sizeof record);
        CHECK(ADDPGetSearchResults(h, &record, 1) == 1);
        count(tally, &record);
    }
}

/* Every device has answered on each of the first `interfaces` addresses. */
static int complete(const Tally* tally, int interfaces) {
    for (int d = 0; d < kDeviceCount; ++d) {
        for (int i = 0; i < interfaces; ++i) {
            if (tally->count[d][i] == 0) {
                return 0;
            }
        }
    }
    return 1;
}

/* Each device once per address, nothing else. */
static void checkExactlyOnceEach(const Tally* tally, int interfaces) {
    CHECK(tally->strangers == 0);
    for (int d = 0; d < kDeviceCount; ++d) {
        for (int i = 0; i < kInterfaceCount; ++i) {
            CHECK(tally->count[d][i] == (i < interfaces ? 1 : 0));
        }
    }
}

static DWORD remainingUntil(ULONGLONG deadline) {
    const ULONGLONG t = now();
    return t >= deadline ? 0 : (DWORD)(deadline - t);
}

/* ---- Handles, last errors and refusals --------------------------------------- */

static void handlesAndLastError(void) {
    char text[32];
    ADDPDeviceRecord record;

    CHECK(ADDPOpen(0) == NULL);
    ADDPHandle* h = openHandle();
    ADDPHandle* other = openHandle();
    CHECK(other != h);
    checkLastError(h, 0, "Operation succeeded");
    memset(text, 'x', sizeof text);
    CHECK(ADDPGetLastErrorMessage(h, text, 1) == 0);
    CHECK(text[0] == '\0' && text[1] == 'x');
    CHECK(ADDPGetLastErrorMessage(h, text, 0) == -1);
    CHECK(ADDPGetLastErrorMessage(h, NULL, 10) == -1);
    CHECK(ADDPGetSearchResultCount(h) == 0);
    CHECK(ADDPGetSearchResults(h, &record, 1) == 0);
    CHECK(ADDPGetSearchResults(h, &record, 0) == -1);
    CHECK(ADDPGetSearchResults(h, NULL, 1) == -1);
    ADDPClose(other);
    ADDPClose(h);

    /* A closed handle is refused by every function, and closing twice is harmless. */
    memset(&record, 0, sizeof record);
    strcpy(text, "unchanged");
    CHECK(ADDPGetLastError(h) == -1);
    CHECK(ADDPGetLastErrorMessage(h, text, sizeof text) == -1);
    CHECK_TEXT(text, "unchanged");
    CHECK(ADDPStartSyncSearch(h) == -1);
    CHECK(ADDPStartSyncSearchEx(h, 100, 100) == -1);
    CHECK(ADDPStartAsyncSearchEvent(h, 0) == -1);
    CHECK(ADDPGetSearchResultCount(h) == -1);
    CHECK(ADDPGetSearchResults(h, &record, 1) == -1);
    CHECK(ADDPGetDeviceInfo(h, kDevices[0].mac, &record) == -1);
    CHECK(ADDPRebootDevice(h, kDevices[0].mac, kPassword) == -1);
    CHECK(ADDPSetNetwork(h, kDevices[0].mac, 1, 2, 3, kPassword) == -1);
    CHECK(ADDPSetDHCP(h, kDevices[0].mac, 1, kPassword) == -1);
    ADDPStopSearch(h);
    ADDPClose(h);
    CHECK(record.record_size == 0);
}

static void ADDP_CALL ignoreResults(ADDPHandle* handle, uintptr_t userData) {
    (void)handle;
    (void)userData;
}

static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

/* A message-only window of this thread: no display is needed for it. */
static HWND createWindow(void) {
    static ATOM windowClass = 0;
    if (windowClass == 0) {
        WNDCLASSW description;
        memset(&description, 0, sizeof description);
        description.lpfnWndProc = windowProcedure;
        description.hInstance = GetModuleHandleW(NULL);
        description.lpszClassName = L"AddpWineTest";
        windowClass = RegisterClassW(&description);
        CHECK(windowClass != 0);
    }
    HWND window = CreateWindowExW(0, L"AddpWineTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                  GetModuleHandleW(NULL), NULL);
    CHECK(window != NULL);
    return window;
}

/* Arguments each function refuses before it does anything; the last error
 * keeps what was set before. */
static void refusedArguments(void) {
    ADDPHandle* h = openHandle();
    ADDPDeviceRecord record;
    memset(&record, 0xA5, sizeof record);

    CHECK(ADDPStartSyncSearchEx(h, 0, 1000) == -1);
    CHECK(ADDPStartSyncSearchEx(h, 1000, 0) == -1);
    CHECK(ADDPStartSyncSearchEx(h, 0xFFFFFFFFu, 0xFFFFFFFFu) == -1);
    CHECK(ADDPStartAsyncSearchCallback(h, NULL, 0) == -1);

    HWND gone = createWindow();
    DestroyWindow(gone);
    HWND window = createWindow();
    CHECK(ADDPStartAsyncSearchMessage(h, NULL, kMessage, 0) == -1);
    CHECK(ADDPStartAsyncSearchMessage(h, gone, kMessage, 0) == -1);
    CHECK(ADDPStartAsyncSearchMessage(h, window, 0, 0) == -1);
    DestroyWindow(window);

    HANDLE closedEvent = CreateEventW(NULL, FALSE, FALSE, NULL);
    const int closedValue = (int)(intptr_t)closedEvent;
    CloseHandle(closedEvent);
    CHECK(ADDPStartAsyncSearchEvent(h, 0) == -1);
    CHECK(ADDPStartAsyncSearchEvent(h, -1) == -1);
    CHECK(ADDPStartAsyncSearchEvent(h, closedValue) == -1);
    CHECK(ADDPGetSearchResultCount(h) == 0);

    CHECK(ADDPGetDeviceInfo(h, NULL, &record) == -1);
    CHECK(ADDPGetDeviceInfo(h, kDevices[0].mac, NULL) == -1);
    CHECK(ADDPRebootDevice(h, NULL, kPassword) == -1);
    CHECK(ADDPRebootDevice(h, kDevices[0].mac, NULL) == -1);
    CHECK(ADDPSetNetwork(h, kDevices[0].mac, 1, 2, 3, NULL) == -1);
    CHECK(ADDPSetDHCP(h, NULL, 1, kPassword) == -1);

    /* The all-ones MAC names every device: no query or command goes out for it. */
    const ULONGLONG start = now();
    CHECK(ADDPGetDeviceInfo(h, kAllDevices, &record) == -1);
    CHECK(ADDPRebootDevice(h, kAllDevices, kPassword) == -1);
    CHECK(ADDPSetNetwork(h, kAllDevices, 1, 2, 3, kPassword) == -1);
    CHECK(ADDPSetDHCP(h, kAllDevices, 1, kPassword) == -1);
    CHECK(now() - start < kQueryTimeoutMs);
    checkLastError(h, ADDP_ERROR_INVALID_ARGUMENT,
                   "FF:FF:FF:FF:FF:FF stands for every device, not one");
    CHECK(record.record_size == 0xA5A5A5A5u);
    ADDPClose(h);
}

/* ---- Searches ------------------------------------------------------------------ */

static void blockingSearch(void) {
    ADDPHandle* h = openHandle();
    ADDPDeviceRecord records[5];
    Tally tally;
    memset(&tally, 0, sizeof tally);

    /* Five quiet seconds after the last answer; a device that answers on two
     * addresses is kept once. */
    ULONGLONG start = now();
    CHECK(ADDPStartSyncSearch(h) == kDeviceCount);
    CHECK(now() - start >= 5000 - kTickSlackMs);
    checkLastError(h, 0, "Operation succeeded");
    ADDPStopSearch(h); /* nothing to stop: the records stay */
    CHECK(ADDPGetSearchResultCount(h) == kDeviceCount);
    CHECK(ADDPGetSearchResults(h, records, 2) == 2);
    CHECK(ADDPGetSearchResultCount(h) == kDeviceCount - 2);
    CHECK(ADDPGetSearchResults(h, records + 2, 3) == kDeviceCount - 2);
    CHECK(ADDPGetSearchResultCount(h) == 0);
    for (int i = 0; i < kDeviceCount; ++i) {
        count(&tally, &records[i]);
    }
    for (int d = 0; d < kDeviceCount; ++d) {
        CHECK(tally.count[d][0] + tally.count[d][1] == 1);
    }

    start = now();
    CHECK(ADDPStartSyncSearchEx(h, 300, kSearchLimitMs) == kDeviceCount);
    CHECK(now() - start < kSearchLimitMs);
    ADDPClose(h);
}

/* A search in each background mode finds every device, once per local
 * address; a second start on the searching handle is refused meanwhile. */
typedef struct CallbackState {
    HANDLE arrived;
    DWORD ownerThread;
    volatile LONG calls;
    volatile LONG onOwnerThread;
    volatile LONG sawRecords;
} CallbackState;

static void ADDP_CALL onResults(ADDPHandle* handle, uintptr_t userData) {
    CallbackState* state = (CallbackState*)userData;
    InterlockedIncrement(&state->calls);
    if (GetCurrentThreadId() == state->ownerThread) {
        InterlockedIncrement(&state->onOwnerThread);
    }
    if (ADDPGetSearchResultCount(handle) > 0) {
        InterlockedIncrement(&state->sawRecords);
    }
    SetEvent(state->arrived);
}

static void refuseSecondStart(ADDPHandle* h, HANDLE event) {
    CHECK(ADDPStartSyncSearchEx(h, 100, 100) == -1);
    CHECK(ADDPStartAsyncSearchCallback(h, ignoreResults, 0) == -1);
    CHECK(ADDPStartAsyncSearchMessage(h, notifyWindow, kMessage, 0) == -1);
    CHECK(ADDPStartAsyncSearchEvent(h, (int)(intptr_t)event) == -1);
}

static void eventSearch(void) {
    ADDPHandle* h = openHandle();
    HANDLE event = CreateEventW(NULL, FALSE, FALSE, NULL);
    Tally tally;
    memset(&tally, 0, sizeof tally);

    /* The event HANDLE travels in the int parameter. */
    CHECK(ADDPStartAsyncSearchEvent(h, (int)(intptr_t)event) == 0);
    refuseSecondStart(h, event);
    const ULONGLONG deadline = now() + kSearchLimitMs;
    int signalled = 0;
    while (!complete(&tally, localAddressCount) &&
           WaitForSingleObject(event, remainingUntil(deadline)) == WAIT_OBJECT_0) {
        ++signalled;
        drain(h, &tally);
    }
    ADDPStopSearch(h);
    drain(h, &tally);
    CHECK(signalled > 0);
    checkExactlyOnceEach(&tally, localAddressCount);
    ADDPClose(h);
    CloseHandle(event);
}

static void callbackSearch(void) {
    ADDPHandle* h = openHandle();
    CallbackState state;
    memset(&state, 0, sizeof state);
    state.arrived = CreateEventW(NULL, FALSE, FALSE, NULL);
    state.ownerThread = GetCurrentThreadId();
    Tally tally;
    memset(&tally, 0, sizeof tally);

    CHECK(ADDPStartAsyncSearchCallback(h, onResults, (uintptr_t)&state) == 0);
    const ULONGLONG deadline = now() + kSearchLimitMs;
    while (!complete(&tally, localAddressCount) &&
           WaitForSingleObject(state.arrived, remainingUntil(deadline)) == WAIT_OBJECT_0) {
        drain(h, &tally);
    }
    ADDPStopSearch(h);
    drain(h, &tally);
    checkExactlyOnceEach(&tally, localAddressCount);
    CHECK(state.calls > 0);
    CHECK(state.onOwnerThread == 0);
    CHECK(state.sawRecords > 0);
    ADDPClose(h);
    CloseHandle(state.arrived);
}

/* Posted to a window of this thread with (0, user data); the thread's own
 * message loop takes it, as the wizard's discovery page does. */
static void messageSearch(void) {
    const uintptr_t userData = 0x5EED;
    ADDPHandle* h = openHandle();
    Tally tally;
    memset(&tally, 0, sizeof tally);

    CHECK(ADDPStartAsyncSearchMessage(h, notifyWindow, kMessage, userData) == 0);
    const ULONGLONG deadline = now() + kSearchLimitMs;
    int posted = 0;
    int wrongParameters = 0;
    while (!complete(&tally, localAddressCount) && now() < deadline) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, remainingUntil(deadline), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.hwnd == notifyWindow && message.message == kMessage) {
                ++posted;
                if (message.wParam != 0 || (uintptr_t)message.lParam != userData) {
                    ++wrongParameters;
                }
                drain(h, &tally);
            } else {
                DispatchMessageW(&message);
            }
        }
    }
    ADDPStopSearch(h);
    drain(h, &tally);
    CHECK(posted > 0);
    CHECK(wrongParameters == 0);
    checkExactlyOnceEach(&tally, localAddressCount);
    ADDPClose(h);
}

/* ---- Device queries and commands ------------------------------------------------ */

static void queryDevice(ADDPHandle* h, const Device* expected) {
    ADDPDeviceRecord record;
    memset(&record, 0, sizeof record);
    CHECK(ADDPGetDeviceInfo(h, expected->mac, &record) == 0);
    checkLastError(h, 0, "Operation succeeded");
    checkRecord(&record, expected);
}

/* A query nobody answers: -2 after the library's five seconds, the record as
 * it was, and the last error says so. */
static void queryTimesOut(ADDPHandle* h, const uint8_t mac[6]) {
    ADDPDeviceRecord record;
    char text[32];
    memset(&record, 0xA5, sizeof record);
    const ULONGLONG start = now();
    CHECK(ADDPGetDeviceInfo(h, mac, &record) == -2);
    CHECK(now() - start >= kQueryTimeoutMs - kTickSlackMs);
    CHECK(record.record_size == 0xA5A5A5A5u && record.mac[0] == 0xA5);
    checkLastError(h, -2, "Operation timed out");
    memset(text, 'x', sizeof text);
    CHECK(ADDPGetLastErrorMessage(h, text, 10) == 0);
    CHECK_TEXT(text, "Operation");
    CHECK(text[10] == 'x');
}

/* Runs on a thread of its own, with its own handle, while the rest of the
 * one-address pass goes on: a command nobody answers lasts its full 30 s. */
typedef struct Unanswered {
    int32_t result;
    ULONGLONG elapsed;
    int32_t code;
    char text[64];
} Unanswered;

static DWORD WINAPI commandNobodyAnswers(void* argument) {
    Unanswered* outcome = (Unanswered*)argument;
    ADDPHandle* h = ADDPOpen(kMagic);
    if (h == NULL) {
        outcome->result = 1000;
        return 0;
    }
    const ULONGLONG start = now();
    outcome->result = ADDPRebootDevice(h, kSilentMac, kPassword);
    outcome->elapsed = now() - start;
    outcome->code = ADDPGetLastError(h);
    ADDPGetLastErrorMessage(h, outcome->text, sizeof outcome->text);
    ADDPClose(h);
    return 0;
}

static void commands(void) {
    ADDPHandle* h = openHandle();
    Device changed = kDevices[0];

    /* A fixed address: accepted; a device applies it at its next restart,
     * so until then it reports the address it has. */
    const uint8_t newIp[4] = {192, 0, 2, 77};
    memcpy(changed.ip, newIp, sizeof newIp);
    CHECK(ADDPSetNetwork(h, changed.mac, ipv4Of(changed.ip), ipv4Of(changed.mask),
                         ipv4Of(changed.gateway), kPassword) == 0);
    checkLastError(h, 0, "");
    queryDevice(h, &kDevices[0]);

    /* The wrong password: the device's refusal, and nothing changes. */
    CHECK(ADDPSetNetwork(h, changed.mac, ipv4(192, 0, 2, 99), ipv4Of(changed.mask),
                         ipv4Of(changed.gateway), "wrong") == 1);
    checkLastError(h, 1, "Invalid password");
    queryDevice(h, &kDevices[0]);

    /* DHCP off and on again, both pending until a restart. */
    Device second = kDevices[1];
    CHECK(ADDPSetDHCP(h, second.mac, 0, kPassword) == 0);
    checkLastError(h, 0, "");
    queryDevice(h, &second);
    CHECK(ADDPSetDHCP(h, second.mac, 1, kPassword) == 0);
    queryDevice(h, &second);

    /* A device that refuses everything, with its own result, code and text. */
    CHECK(ADDPSetDHCP(h, kDevices[2].mac, 1, kPassword) == 2);
    checkLastError(h, 7, kRefusalText);
    CHECK(ADDPRebootDevice(h, kDevices[2].mac, kPassword) == 2);
    checkLastError(h, 7, kRefusalText);
    queryDevice(h, &kDevices[2]);

    /* A restart: accepted, then the device is silent (three seconds, less
     * than a query waits) and then answers again, as the wizard waits for it,
     * with the address it was given. */
    CHECK(ADDPRebootDevice(h, changed.mac, kPassword) == 0);
    checkLastError(h, 0, "");
    queryTimesOut(h, changed.mac);
    queryDevice(h, &changed);
    ADDPClose(h);
}

/* ---- The two passes ------------------------------------------------------------ */

typedef void (*Step)(void);

/* Every device by its MAC; one that is not there and one whose answers are
 * too long time out alike. */
static void deviceQueries(void) {
    ADDPHandle* h = openHandle();
    for (int d = 0; d < kDeviceCount; ++d) {
        queryDevice(h, &kDevices[d]);
    }
    queryTimesOut(h, kAbsentMac);
    queryTimesOut(h, kOversizeMac);
    ADDPClose(h);
}

/* With two local addresses a command first asks on which one the device
 * answers: for a device nobody hears that takes the query's five seconds. */
static void commandsOnTwoAddresses(void) {
    ADDPHandle* h = openHandle();
    Device second = kDevices[1];
    CHECK(ADDPSetDHCP(h, second.mac, 0, kPassword) == 0);
    checkLastError(h, 0, "");
    queryDevice(h, &second); /* pending until a restart */
    CHECK(ADDPSetNetwork(h, kDevices[2].mac, 1, 2, 3, kPassword) == 2);
    checkLastError(h, 7, kRefusalText);

    const ULONGLONG start = now();
    CHECK(ADDPRebootDevice(h, kSilentMac, kPassword) == -1);
    const ULONGLONG elapsed = now() - start;
    CHECK(elapsed >= kQueryTimeoutMs - kTickSlackMs && elapsed < kCommandTimeoutMs);
    checkLastError(h, -2, "Operation timed out");
    ADDPClose(h);
}

static void run(const char* name, Step step) {
    const int before = failures;
    const ULONGLONG start = now();
    step();
    printf("%s %s (%.1f s)\n", failures == before ? "ok  " : "FAIL", name,
           (double)(now() - start) / 1000.0);
    fflush(stdout);
}

static void oneAddressPass(void) {
    /* Before any other thread runs: a closed handle's value is given to the
     * next handle made, by whichever thread makes it. */
    run("handles and last error", handlesAndLastError);
    run("refused arguments", refusedArguments);

    Unanswered unanswered;
    memset(&unanswered, 0, sizeof unanswered);
    HANDLE thread = CreateThread(NULL, 0, commandNobodyAnswers, &unanswered, 0, NULL);
    CHECK(thread != NULL);

    run("blocking searches", blockingSearch);
    run("background search with an event", eventSearch);
    run("background search with a callback", callbackSearch);
    run("background search with a window message", messageSearch);
    run("device queries, and their time-outs", deviceQueries);
    run("set network, set DHCP, reboot, refusals", commands);

    if (thread != NULL) {
        const int before = failures;
        CHECK(WaitForSingleObject(thread, 2 * kCommandTimeoutMs) == WAIT_OBJECT_0);
        CloseHandle(thread);
        CHECK(unanswered.result == -2);
        CHECK(unanswered.elapsed >= kCommandTimeoutMs - kTickSlackMs);
        CHECK(unanswered.code == -2);
        CHECK_TEXT(unanswered.text, "Operation timed out");
        printf("%s a command nobody answers (%.1f s, on its own thread)\n",
               failures == before ? "ok  " : "FAIL", (double)unanswered.elapsed / 1000.0);
    }
}

static void twoAddressPass(void) {
    run("blocking searches", blockingSearch);
    run("background search with an event", eventSearch);
    run("background search with a callback", callbackSearch);
    run("background search with a window message", messageSearch);
    run("commands through the address query", commandsOnTwoAddresses);
}

int main(int argc, char** argv) {
    if (argc != 2 ||
        (strcmp(argv[1], "one-address") != 0 && strcmp(argv[1], "two-addresses") != 0)) {
        fprintf(stderr, "usage: wine_api_test one-address|two-addresses\n");
        return 2;
    }
    localAddressCount = strcmp(argv[1], "one-address") == 0 ? 1 : 2;
    setvbuf(stdout, NULL, _IONBF, 0);
    printf("local IPv4 addresses as Winsock reports them:\n");
    localAddresses(localAddressCount);
    notifyWindow = createWindow();

    if (localAddressCount == 1) {
        oneAddressPass();
    } else {
        twoAddressPass();
    }

    DestroyWindow(notifyWindow);
    if (failures != 0) {
        fprintf(stderr, "%s: %d check(s) failed\n", argv[1], failures);
        return 1;
    }
    printf("%s: all checks passed\n", argv[1]);
    return 0;
}
