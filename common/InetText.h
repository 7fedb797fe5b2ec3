#pragma once

// The IPv4 text and byte-order calls (inet_pton, inet_ntop, htonl, ntohl,
// in_addr, AF_INET) from wherever the platform keeps them: Winsock's headers
// on Windows (whose inet_pton needs no WSAStartup), <arpa/inet.h> elsewhere.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
