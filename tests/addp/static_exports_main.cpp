// A program that links the static library whole, as the wizard does; the
// ADDP functions must be exported from it for other programs to call.
#include "addp.h"

int main() {
    return ADDPOpen(0) == nullptr ? 0 : 1;
}
