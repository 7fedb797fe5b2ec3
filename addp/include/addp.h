/*
 * ADDP discovery client: finds device servers on the local network by UDP
 * multicast, reads their settings and changes their network configuration.
 *
 * Results: 0 (or a count) for success, -1 for failure, -2 when no answer came
 * in time. Every handle keeps the last error of the calls made on it as a
 * number and a text. IPv4 addresses are 32-bit values in network byte order.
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
 * Last error codes besides the device's own (0..255, after a command's answer)
 * and 0 "Operation succeeded". A call that returns ADDP_FAILURE after it has
 * reset the last error always leaves one of these, never 0.
 */
/* "Operation timed out": no answer came before the deadline (also the result). */
/*      ADDP_TIMED_OUT (-2) */
/* A command's answer came from the device but carried no result (field 10), or
   ended inside it: "Device answer without a result" or "Device answer cut short
   in its result". The command returns ADDP_FAILURE, never success. */
#define ADDP_ERROR_NO_RESULT (-3)
/* Nothing to send from: no interface that is up has an IPv4 address. "No
   network interface with an IPv4 address". */
#define ADDP_ERROR_NO_INTERFACE (-4)
/* The system refused a socket (or its set-up): "Cannot open a socket: " and
   the system's reason. */
#define ADDP_ERROR_SOCKET (-5)
/* The system refused a thread: "Cannot start a thread: " and its reason. */
#define ADDP_ERROR_THREAD (-6)
/* Waiting for answers failed: "Cannot wait for answers: " and the reason. */
#define ADDP_ERROR_WAIT (-7)
/* A value the operation cannot work with: the all-ones MAC for a query or a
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

typedef struct ADDPHandle ADDPHandle; /* opaque */
typedef void(ADDP_CALL* ADDPSearchCallback)(ADDPHandle* handle, uintptr_t userData);

ADDP_EXPORT ADDPHandle* ADDP_CALL ADDPOpen(uint32_t magic);
ADDP_EXPORT void ADDP_CALL ADDPClose(ADDPHandle* h);
ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastError(ADDPHandle* h);
ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle* h, char* buffer, uint32_t size);
ADDP_EXPORT int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle* h);
ADDP_EXPORT int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle* h, uint32_t quietMs,
                                                    uint32_t totalMs);
ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle* h, ADDPSearchCallback cb,
                                                           uintptr_t userData);
ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle* h, void* window,
                                                          uint32_t message, uintptr_t userData);
/* Off Windows the event must be an eventfd (anything else is refused with -1
   and never written to); on Windows it is an event HANDLE's value. */
ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle* h, int eventFd);
ADDP_EXPORT int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle* h);
ADDP_EXPORT int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle* h, ADDPDeviceRecord* records,
                                                   uint32_t count);
ADDP_EXPORT void ADDP_CALL ADDPStopSearch(ADDPHandle* h);
ADDP_EXPORT int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle* h, const uint8_t* mac,
                                                ADDPDeviceRecord* record);
ADDP_EXPORT int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle* h, const uint8_t* mac,
                                               const char* password);
ADDP_EXPORT int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle* h, const uint8_t* mac, uint32_t ip,
                                             uint32_t mask, uint32_t gateway, const char* password);
ADDP_EXPORT int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle* h, const uint8_t* mac, int32_t on,
                                          const char* password);

#if !defined(_WIN32)
/*
 * A "window" is any pointer the host attaches together with the function that
 * delivers a message to it. Searches post to a window only while it is
 * attached; ADDPDetachWindow returns once no post to it is under way, so a
 * host object may detach itself in its destructor.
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
