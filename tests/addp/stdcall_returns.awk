# objdump -d --no-show-raw-insn IMAGE | awk -v functions="SYMBOL=BYTES ..." -f stdcall_returns.awk
#
# A standard-call function removes its own arguments from the stack: every
# way out of it is "ret $BYTES". For each SYMBOL (32-bit x86 code, AT&T
# syntax as objdump prints it) this reads the code from the symbol to the
# next symbol and checks every ret in it. A jump out of that code is followed
# into the code it reaches: a tail jump into another function makes that
# function's returns this one's, and the parts the compiler moved out of line
# (SYMBOL.cold, also reached by the unwinder alone) count as the function's
# own. A jump whose target cannot be read (through a register or memory) is
# a failure: what it returns through cannot be checked.
#
# Prints one line per function, "ok SYMBOL: ..." or "FAIL SYMBOL: ..." with
# each wrong way out; exits 1 when any function fails.

function trim(text) {
    sub(/^[ \t]+/, "", text)
    sub(/[ \t]+$/, "", text)
    return text
}

# The instruction without prefixes that do not change what it does here.
function instruction(text) {
    text = trim(text)
    while (text ~ /^(rep|repz|repe|repnz|repne|bnd|notrack|data16|cs|ds) /)
        sub(/^[a-z0-9]+ +/, "", text)
    return text
}

# The symbol a direct jump names: "jmp 686c3ae6 <_ADDPOpen@4+0x26>".
function jump_target(operands, target) {
    if (!match(operands, /<[^>]*>$/))
        return ""
    target = substr(operands, RSTART + 1, RLENGTH - 2)
    sub(/\+0x[0-9a-f]+$/, "", target)
    return target
}

# Checks one function: walks its code and everything it jumps into.
function check(symbol, bytes,    queue, head, tail, seen, part, i, n, text, mnemonic,
               operands, popped, target, problems, returns, parts, cold) {
    if (!(symbol in lines)) {
        print "FAIL " symbol ": no such function in the image"
        return 1
    }
    head = 1
    tail = 1
    queue[1] = symbol
    seen[symbol] = 1
    problems = ""
    returns = 0
    parts = ""
    while (head <= tail) {
        part = queue[head++]
        parts = parts (parts == "" ? "" : ", ") part
        # The out-of-line parts of the function, whether jumped to or not.
        for (cold in lines) {
            if (!(cold in seen) && index(cold, part ".cold") == 1 &&
                substr(cold, length(part) + 6) ~ /^(\.[0-9]+)?$/) {
                seen[cold] = 1
                queue[++tail] = cold
            }
        }
        n = lines[part]
        for (i = 1; i <= n; i++) {
            text = instruction(code[part, i])
            mnemonic = text
            sub(/ .*/, "", mnemonic)
            operands = trim(substr(text, length(mnemonic) + 1))
            if (mnemonic == "ret" || mnemonic == "retl") {
                returns++
                popped = 0
                if (operands ~ /^\$0x[0-9a-f]+$/)
                    popped = hex(substr(operands, 4))
                if (popped != bytes)
                    problems = problems sprintf("\n    %s in %s: ret pops %d bytes, not %d",
                                                address[part, i], part, popped, bytes)
            } else if (mnemonic ~ /^(j[a-z]+|loop[a-z]*)$/) {
                if (operands ~ /^\*/) {
                    problems = problems sprintf("\n    %s in %s: %s %s: a jump that cannot be followed",
                                                address[part, i], part, mnemonic, operands)
                    continue
                }
                target = jump_target(operands)
                if (target == "") {
                    problems = problems sprintf("\n    %s in %s: %s %s: a jump to no known symbol",
                                                address[part, i], part, mnemonic, operands)
                } else if (!(target in seen)) {
                    seen[target] = 1
                    queue[++tail] = target
                }
            } else if (mnemonic == "lret" || mnemonic == "iret" || mnemonic == "iretl") {
                problems = problems sprintf("\n    %s in %s: %s is no way out of a function",
                                            address[part, i], part, mnemonic)
            }
        }
    }
    if (returns == 0)
        problems = problems "\n    no ret anywhere in " parts
    if (problems != "") {
        print "FAIL " symbol ":" problems
        return 1
    }
    printf "ok %s: %d ret, each pops %d bytes (%s)\n", symbol, returns, bytes, parts
    return 0
}

function hex(digits,    value, i) {
    value = 0
    digits = tolower(digits)
    for (i = 1; i <= length(digits); i++)
        value = value * 16 + index("0123456789abcdef", substr(digits, i, 1)) - 1
    return value
}

# "686c3ac0 <_ADDPOpen@4>:" starts a symbol's code.
/^[0-9a-f]+ <.*>:$/ {
    current = $0
    sub(/^[0-9a-f]+ </, "", current)
    sub(/>:$/, "", current)
    lines[current] = 0
    next
}

# "686c3aec:	ret    $0x4"
/^ *[0-9a-f]+:\t/ && current != "" {
    split($0, field, "\t")
    n = ++lines[current]
    address[current, n] = trim(field[1])
    sub(/:$/, "", address[current, n])
    code[current, n] = field[2]
}

END {
    failed = 0
    count = split(functions, wanted, " ")
    for (w = 1; w <= count; w++) {
        split(wanted[w], pair, "=")
        failed += check(pair[1], pair[2] + 0)
    }
    exit (failed > 0 ? 1 : 0)
}
