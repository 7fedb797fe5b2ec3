# Functions with known ways out, for stdcall_returns_test.sh: each name says
# what its code does, and the test's table says what the check must find.
# Assembled and linked as a 32-bit DLL, so that the code is read as it is in
# addp.dll: addresses of an image, symbols beside them.
        .text

# The DLL's entry point: nothing to do.
        .globl  _DllMainCRTStartup@12
_DllMainCRTStartup@12:
        movl    $1, %eax
        ret     $12

# Two ways out, both right.
        .globl  _twoReturns@8
_twoReturns@8:
        testl   %eax, %eax
        je      1f
        ret     $8
1:      xorl    %eax, %eax
        ret     $8

# Returns as a cdecl function does, leaving the arguments to the caller.
        .globl  _callerCleans@4
_callerCleans@4:
        ret

# One way out right, the other wrong.
        .globl  _oneWrongReturn@12
_oneWrongReturn@12:
        testl   %eax, %eax
        jne     1f
        ret     $12
1:      ret     $8

# Calls a cdecl function: the call comes back here, its ret is its own.
        .globl  _callsCdecl@4
_callsCdecl@4:
        call    _callerCleans@4
        ret     $4

# A function that removes 4 bytes, and two that end in a tail jump to it.
        .globl  _pops4@4
_pops4@4:
        ret     $4

        .globl  _tailJumpRight@4
_tailJumpRight@4:
        jmp     _pops4@4

        .globl  _tailJumpWrong@8
_tailJumpWrong@8:
        testl   %eax, %eax
        je      _pops4@4
        ret     $8

# A part moved out of line that the function jumps to, with a wrong return.
        .globl  _jumpsToColdPart@4
_jumpsToColdPart@4:
        testl   %eax, %eax
        jne     _jumpsToColdPart@4.cold
        ret     $4

# A part moved out of line that no jump reaches (as an exception's landing
# pad), with a wrong return.
        .globl  _landingPad@4
_landingPad@4:
        ret     $4
_landingPad@4.cold:
        ret     $8

# Two functions that jump into each other: the walk ends.
        .globl  _pingPong@8
_pingPong@8:
        testl   %eax, %eax
        jne     _pongPing@8
        ret     $8
        .globl  _pongPing@8
_pongPing@8:
        testl   %eax, %eax
        jne     _pingPong@8
        ret     $8

# Leaves through a register: where it goes cannot be read.
        .globl  _jumpsThroughRegister@4
_jumpsThroughRegister@4:
        jmp     *%eax

# Never returns at all.
        .globl  _neverReturns@4
_neverReturns@4:
        jmp     _neverReturns@4

        .section .text.unlikely,"x"
_jumpsToColdPart@4.cold:
        xorl    %eax, %eax
        ret
