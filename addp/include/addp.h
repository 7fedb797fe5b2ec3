/*
 * ADDP discovery client: finds device servers on the local network by UDP
 * multicast, reads their settings and changes their network configuration.
 *
 * Using it: open a handle with ADDPOpen, search (ADDPStartSyncSearchEx blocks
 * and returns the number of devices; the ADDPStartAsyncSearch... functions
 * search in the background and tell you when answers wait), take the records
 * out with ADDPGetSearchResults, query or command single devices by MAC, and
 * close the handle with ADDPClose.
 *
 * Results: 0 (or a count) for success, ADDP_FAILURE (-1) for failure,
 * ADDP_TIMED_OUT (-2) when no answer came in time; a device command that got
 * its answer returns the device's own result (0..255).
 *
 * The last error: every handle keeps the last error of the calls made on it,
 * as a code (ADDPGetLastError) and a text (ADDPGetLastErrorMessage). The
 * searches, ADDPGetDeviceInfo and the three commands first check their
 * arguments: a refused argument returns -1 and leaves the last error as it
 * was. Then they reset it to 0 "Operation succeeded", and any failure after
 * that sets one of the ADDP_ERROR_... codes below (or ADDP_TIMED_OUT) with
 * its text, never 0. The other functions leave the last error alone. -1 is
 * never a last error code, so ADDPGetLastError's -1 means an invalid handle.
 *
 * Threads: every function may be called from any thread, on any handle.
 * A handle runs one search at a time (a second start is refused while one
 * runs); queries and commands run on the calling thread, beside a search and
 * beside each other. The last error is one per handle: with calls on several
 * threads it holds whatever call set it last, so read it right after the call
 * it concerns. Its code and text are one pair without a lock around both, so
 * a thread may read one call's code beside another call's text: a program
 * that works on several devices at once gives each thread a handle of its
 * own, or one device's refusal text may be shown for another's. A background search notifies from its own thread. Blocking
 * calls: ADDPStartSyncSearch(Ex) up to its total time, ADDPGetDeviceInfo up to
 * 5 s, each command up to 30 s (plus up to 5 s on a host with several
 * addresses), ADDPStopSearch and ADDPClose until the search thread has ended.
 *
 * Addresses: IPv4 addresses are 32-bit values in network byte order. A MAC
 * points to 6 bytes; FF:FF:FF:FF:FF:FF stands for every device and is refused
 * by the query and the commands. The requests leave from every local IPv4
 * address of an interface that is up and can carry multicast; loopback
 * counts only when no other interface has an address.
 *
 * Section 3 of the manual has the same: man 3 addp.
 */
#ifndef ADDP_H
#define ADDP_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ADDP_CALL __stdcall
#if defined(ADDP_BUILDING)
#define ADDP_EXPORT __declspec(dllexport)
#else
#define ADDP_EXPORT
#endif
#else
#define ADDP_CALL
#if defined(__GNUC__)
#define ADDP_EXPORT __attribute__((visibility("default")))
#else
#define ADDP_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The magic of the protocol's own devices; other magics are for other kinds
   of device server. */
#define ADDP_MAGIC 0x44494749u

/* Results of the functions. */
#define ADDP_SUCCESS 0
#define ADDP_FAILURE (-1)   /* a local failure, a refused argument, an invalid handle */
#define ADDP_TIMED_OUT (-2) /* no answer came in time */
/* A device command that got its answer returns the device's own result:
   ADDP_SUCCESS when the device did it, 1 to ADDP_DEVICE_RESULT_MAX when it
   refused (a wrong password, say). */
#define ADDP_DEVICE_RESULT_MAX 255

/*
 * Last error codes, beside 0 "Operation succeeded" and the device's own code
 * (0..255, with its own text) after a command's answer. Each comes with the
 * text given here.
 */
/* ADDP_TIMED_OUT (-2), "Operation timed out": no answer came before the
   deadline (the result is ADDP_TIMED_OUT too, but for a command whose query
   for the device's interface timed out: ADDP_FAILURE). */
/* A command's answer came from the device but carried no result (field 10),
   or ended inside it: "Device answer without a result" or "Device answer cut
   short in its result". The command returns ADDP_FAILURE, never success. */
#define ADDP_ERROR_NO_RESULT (-3)
/* Nothing to send from: no interface that is up has an IPv4 address. "No
   network interface with an IPv4 address". */
#define ADDP_ERROR_NO_INTERFACE (-4)
/* The system refused what sending needs: "Cannot open a socket: " or "Cannot
   list the network interfaces: ", then the system's reason. */
#define ADDP_ERROR_SOCKET (-5)
/* The system refused a search thread: "Cannot start a thread: " and its reason. */
#define ADDP_ERROR_THREAD (-6)
/* Waiting for answers failed: "Cannot wait for answers: " and the reason. */
#define ADDP_ERROR_WAIT (-7)
/* A value the call cannot work with: the all-ones MAC for a query or a
   command ("FF:FF:FF:FF:FF:FF stands for every device, not one"), or search
   times of 0 or both without limit ("Search times must be above 0 and not
   both without limit"). */
#define ADDP_ERROR_INVALID_ARGUMENT (-8)
/* The library itself failed: "Out of memory", or "Internal failure: " and
   what failed. */
#define ADDP_ERROR_INTERNAL (-9)

/*
 * A search keeps at most this many records waiting in its result list. While
 * the list is full, further answers are dropped (a background search's owner
 * makes room by taking records out).
 */
#define ADDP_MAX_SEARCH_RESULTS 16384

/* Device record filled from one answer; 1144 bytes, the layout is fixed. */
typedef struct ADDPDeviceRecord {
    uint32_t record_size;       /* 1144 */
    uint32_t text_capacity;     /* 256 */
    uint32_t interface_address; /* local address the answer arrived on */
    uint32_t magic;
    uint32_t present_flags;
    uint8_t mac[6];
    uint8_t reserved_26[2];
    uint32_t ip_address;
    uint32_t subnet_mask;
    uint32_t gateway;
    uint32_t code15_address;
    uint8_t dhcp_enabled; /* 1: the device takes its address from DHCP */
    uint8_t reserved_45;
    uint16_t code14_value;
    char device_name[256];
    char code5_text[256];
    uint8_t hardware_type;
    uint8_t code7_value;
    char code8_text[256];
    char product_name[256];
    uint8_t port_count;
    uint8_t reserved_1075;
    uint16_t code12_value;
    uint8_t reserved_1078[2];
    uint32_t reserved_64; /* 64 */
    uint32_t extended_flags;
    uint8_t code224_length;
    uint8_t code224_bytes[32];
    uint8_t reserved_1121;
    uint16_t code225_value;
    uint16_t code227_value;
    uint16_t code228_value;
    uint8_t code229_length;
    uint8_t code229_bytes[13];
    uint16_t code230_value;
} ADDPDeviceRecord;

/* A handle: opaque. Its value is valid from ADDPOpen until ADDPClose; every
   function checks it first, so a closed or made-up value is refused, never
   used. */
typedef struct ADDPHandle ADDPHandle;

/* A background search's notification: runs on the search thread with the
   handle and the user data given to ADDPStartAsyncSearchCallback. */
typedef void(ADDP_CALL* ADDPSearchCallback)(ADDPHandle* handle, uintptr_t userData);

/*
 * ADDPOpen - open a handle
 *
 * magic: the value every message carries and every answer must carry:
 *        ADDP_MAGIC for the protocol's own devices (whose product names the
 *        library completes), another value for other kinds of device server.
 *
 * Returns the new handle, with last error 0 "Operation succeeded"; NULL when
 * magic is 0 or the handle cannot be made (out of memory, the system's socket
 * library would not start, no event object).
 *
 * Any thread.
 */
ADDP_EXPORT ADDPHandle* ADDP_CALL ADDPOpen(uint32_t magic);

/*
 * ADDPClose - close a handle
 *
 * Stops the handle's background search, ends a blocking search running on
 * another thread (that call returns at once with what it found), frees the
 * records not taken, and makes the value invalid: every function refuses it
 * from now on. Queries and commands running on other threads finish first;
 * the handle's memory goes when the last of them returns. Does nothing for
 * an invalid handle.
 *
 * Any thread, but not the handle's own search callback (it would wait for
 * the thread it runs on; it does nothing there).
 */
ADDP_EXPORT void ADDP_CALL ADDPClose(ADDPHandle* h);

/*
 * ADDPGetLastError - the code of the handle's last error
 *
 * Returns 0 "Operation succeeded", ADDP_TIMED_OUT, one of the ADDP_ERROR_...
 * codes, or after a command's answer the device's own code (0..255); -1 for
 * an invalid handle (never a last error code).
 *
 * Any thread; see "The last error" above for calls on several threads.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastError(ADDPHandle* h);

/*
 * ADDPGetLastErrorMessage - the text of the handle's last error
 *
 * buffer: receives the text, at most size - 1 characters and a terminating
 *         zero; the rest of its first size bytes is zeroed. The text is at
 *         most 255 characters; a device's own text comes in its bytes as the
 *         device sent them (Windows-1252 for the protocol's own devices).
 * size:   the buffer's size in bytes.
 *
 * Returns 0, or -1 (nothing written) for an invalid handle, a NULL buffer or
 * a size of 0.
 *
 * Any thread.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle* h, char* buffer, uint32_t size);

/*
 * ADDPStartSyncSearch - search and wait: ADDPStartSyncSearchEx(h, 5000, 60000)
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle* h);

/*
 * ADDPStartSyncSearchEx - search and wait for the answers
 *
 * Sends one discovery request from every local address and keeps one record
 * per device (by MAC) that answers, until quietMs have passed without an
 * answer after the first one, or totalMs in all. Records left over from an
 * earlier search are discarded first.
 *
 * quietMs: the quiet time; 0xFFFFFFFF waits out totalMs in any case.
 * totalMs: the longest the call lasts; 0xFFFFFFFF for no limit (quietMs then
 *          ends it, after the first answer).
 *
 * Returns the number of devices found, their records waiting for
 * ADDPGetSearchResults; 0 when none answered.
 * -1, last error unchanged: invalid handle, or a search runs on the handle.
 * -1 at once, last error set: ADDP_ERROR_INVALID_ARGUMENT (a time of 0, or
 * both 0xFFFFFFFF), ADDP_ERROR_NO_INTERFACE, ADDP_ERROR_SOCKET,
 * ADDP_ERROR_THREAD, ADDP_ERROR_INTERNAL.
 *
 * Blocks the calling thread; ADDPClose on another thread ends it early, with
 * the count found so far.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle* h, uint32_t quietMs,
                                                    uint32_t totalMs);

/*
 * ADDPStartAsyncSearchCallback - search in the background, telling a callback
 *
 * Sends one discovery request from every local address and keeps listening
 * until ADDPStopSearch or ADDPClose. Every answer is kept (a device that
 * answers twice is listed twice), at most ADDP_MAX_SEARCH_RESULTS waiting.
 * Records left over from an earlier search are discarded first.
 *
 * cb:       called on the search thread with (h, userData) when answers have
 *           arrived and records wait, at most once per 10 ms. It may call
 *           ADDPGetSearchResultCount and ADDPGetSearchResults; ADDPStopSearch
 *           and ADDPClose of its own handle do nothing there.
 * userData: passed to cb.
 *
 * Returns 0 once the search runs.
 * -1, last error unchanged: invalid handle, cb NULL, or a search runs or is
 * being started on the handle.
 * -1 at once, last error set: ADDP_ERROR_NO_INTERFACE, ADDP_ERROR_SOCKET,
 * ADDP_ERROR_THREAD, ADDP_ERROR_INTERNAL.
 *
 * Any thread; returns without waiting for answers.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle* h, ADDPSearchCallback cb,
                                                           uintptr_t userData);

/*
 * ADDPStartAsyncSearchMessage - search in the background, posting a message
 *
 * As ADDPStartAsyncSearchCallback, but each notification posts message to
 * window with first parameter 0 and second parameter userData: on Windows
 * with PostMessage to the window handle (HWND); elsewhere through the post
 * function the window was attached with (ADDPAttachWindow), on the search
 * thread, and only while it stays attached.
 *
 * Returns 0 once the search runs.
 * -1, last error unchanged: invalid handle, a window that does not exist (is
 * not attached), message 0, or a search runs or is being started.
 * -1 at once, last error set: as ADDPStartAsyncSearchCallback.
 *
 * Any thread.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle* h, void* window,
                                                          uint32_t message, uintptr_t userData);

/*
 * ADDPStartAsyncSearchEvent - search in the background, signalling an event
 *
 * As ADDPStartAsyncSearchCallback, but each notification signals the event.
 *
 * eventFd: off Windows an eventfd, which gets the 8-byte value 1 written;
 *          the library signals its own duplicate and closes it when the
 *          search ends, so a descriptor the caller closes is never written.
 *          On Windows an event HANDLE's value, which gets SetEvent.
 *
 * Returns 0 once the search runs.
 * -1, last error unchanged: invalid handle, an event that is not one (a
 * file, a pipe, a closed number, -1), or a search runs or is being started.
 * -1 at once, last error set: as ADDPStartAsyncSearchCallback.
 *
 * Any thread.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle* h, int eventFd);

/*
 * ADDPGetSearchResultCount - the number of records waiting
 *
 * Returns 0 to ADDP_MAX_SEARCH_RESULTS, or -1 for an invalid handle. The
 * last error is left alone.
 *
 * Any thread, the search callback included.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle* h);

/*
 * ADDPGetSearchResults - take waiting records out, oldest first
 *
 * records: an array of count records; receives up to count records, which
 *          are gone from the handle afterwards.
 * count:   the array's length.
 *
 * Returns the number of records copied (0 when none waits), or -1 for an
 * invalid handle, a NULL array or a count of 0. The last error is left alone.
 *
 * Any thread, the search callback included, while a search runs or after.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle* h, ADDPDeviceRecord* records,
                                                   uint32_t count);

/*
 * ADDPStopSearch - end a background search
 *
 * Returns once the search thread has ended (within one 200 ms cycle); the
 * records found stay for ADDPGetSearchResults, and no notification follows.
 * Does nothing without a background search (after a blocking one too), for
 * an invalid handle, or on the handle's own search callback. The last error
 * is left alone.
 *
 * Any thread but the handle's own search callback.
 */
ADDP_EXPORT void ADDP_CALL ADDPStopSearch(ADDPHandle* h);

/*
 * ADDPGetDeviceInfo - ask one device for its settings
 *
 * Sends a discovery request for the device with this MAC from every local
 * address and waits up to 5 s for its answer. Works whether a search runs on
 * the handle or not, and keeps nothing in the handle's results.
 *
 * mac:    the device's 6 bytes.
 * record: receives the device's record on success; untouched otherwise.
 *
 * Returns 0 with the record filled, last error 0.
 * ADDP_TIMED_OUT: no answer within 5 s, last error ADDP_TIMED_OUT.
 * -1, last error unchanged: invalid handle, mac or record NULL.
 * -1, last error set: ADDP_ERROR_INVALID_ARGUMENT (the all-ones MAC),
 * ADDP_ERROR_NO_INTERFACE or ADDP_ERROR_SOCKET (at once, nothing sent),
 * ADDP_ERROR_WAIT, ADDP_ERROR_INTERNAL.
 *
 * Blocks the calling thread, up to 5 s.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle* h, const uint8_t* mac,
                                                ADDPDeviceRecord* record);

/*
 * ADDPRebootDevice, ADDPSetNetwork, ADDPSetDHCP - change one device
 *
 * Each sends one request, once, to the device with this MAC and waits up to
 * 30 s for its answer. On a host with several local addresses a query (up to
 * 5 s, as ADDPGetDeviceInfo) first finds the address the device answers on.
 * A restarted device is silent for a while: wait for it with ADDPGetDeviceInfo.
 *
 * mac:      the device's 6 bytes.
 * password: the device's password, zero-terminated; it travels in the request
 *           (its length byte is the length modulo 256). Never logged.
 * ip, mask, gateway (ADDPSetNetwork): the fixed settings, sent as given.
 * on (ADDPSetDHCP): 1 to switch the device's DHCP client on, 0 off; only the
 *           low byte is sent.
 *
 * Returns the device's result: 0 (ADDP_SUCCESS) when it did it, 1 to 255 when
 * it refused (a wrong password, say); the last error then holds the device's
 * error code and text (0 and an empty text when it sent none).
 * ADDP_TIMED_OUT: no answer within 30 s, last error ADDP_TIMED_OUT.
 * -1, last error unchanged: invalid handle, mac or password NULL.
 * -1, last error set: ADDP_ERROR_INVALID_ARGUMENT (the all-ones MAC),
 * ADDP_ERROR_NO_INTERFACE or ADDP_ERROR_SOCKET (at once, nothing sent),
 * ADDP_ERROR_WAIT, ADDP_ERROR_NO_RESULT (an answer without a result),
 * ADDP_ERROR_INTERNAL; with several local addresses also the failed query's
 * error, ADDP_TIMED_OUT when the device did not answer it.
 *
 * Blocks the calling thread, up to 35 s.
 */
ADDP_EXPORT int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle* h, const uint8_t* mac,
                                               const char* password);
ADDP_EXPORT int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle* h, const uint8_t* mac, uint32_t ip,
                                             uint32_t mask, uint32_t gateway, const char* password);
ADDP_EXPORT int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle* h, const uint8_t* mac, int32_t on,
                                          const char* password);

#if !defined(_WIN32)
/*
 * ADDPAttachWindow, ADDPDetachWindow - windows for ADDPStartAsyncSearchMessage
 * (off Windows)
 *
 * A "window" is any pointer the host attaches together with the function
 * that delivers a message to it. Searches call post(window, message, 0,
 * userData) on their thread, and only while the window is attached.
 * Attaching again replaces post.
 *
 * ADDPAttachWindow returns 0, or -1 for a NULL window or post.
 * ADDPDetachWindow returns once no post to the window is under way on
 * another thread, so an object may detach itself in its destructor; a post
 * function may detach its own window.
 *
 * Any thread.
 */
ADDP_EXPORT int32_t ADDPAttachWindow(void* window,
                                     void (*post)(void* window, uint32_t message, uintptr_t wParam,
                                                  uintptr_t lParam));
ADDP_EXPORT void ADDPDetachWindow(void* window);
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The record is shared with other programs: its layout must never move. */
#if defined(__cplusplus)
#define ADDP_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ADDP_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif

#ifdef ADDP_LAYOUT_CHECK
ADDP_LAYOUT_CHECK(sizeof(ADDPDeviceRecord) == 1144, "ADDPDeviceRecord size");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, record_size) == 0, "record_size");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, text_capacity) == 4, "text_capacity");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, interface_address) == 8, "interface_address");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, magic) == 12, "magic");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, present_flags) == 16, "present_flags");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, mac) == 20, "mac");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, ip_address) == 28, "ip_address");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, subnet_mask) == 32, "subnet_mask");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, gateway) == 36, "gateway");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code15_address) == 40, "code15_address");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, dhcp_enabled) == 44, "dhcp_enabled");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code14_value) == 46, "code14_value");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, device_name) == 48, "device_name");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code5_text) == 304, "code5_text");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, hardware_type) == 560, "hardware_type");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code7_value) == 561, "code7_value");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code8_text) == 562, "code8_text");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, product_name) == 818, "product_name");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, port_count) == 1074, "port_count");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code12_value) == 1076, "code12_value");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, reserved_64) == 1080, "reserved_64");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, extended_flags) == 1084, "extended_flags");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code224_length) == 1088, "code224_length");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code224_bytes) == 1089, "code224_bytes");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code225_value) == 1122, "code225_value");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code227_value) == 1124, "code227_value");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code228_value) == 1126, "code228_value");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code229_length) == 1128, "code229_length");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code229_bytes) == 1129, "code229_bytes");
ADDP_LAYOUT_CHECK(offsetof(ADDPDeviceRecord, code230_value) == 1142, "code230_value");
#undef ADDP_LAYOUT_CHECK
#endif

#endif /* ADDP_H */
