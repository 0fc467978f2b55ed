// Instructions that fault, written in assembly so that no sanitizer check or optimisation gets there
// first.
#pragma once

#include <cstdint>

namespace faults {

inline void ReadAt0x10() {
    uint32_t value;
    asm volatile("movl 0x10, %0" : "=r"(value));
}

inline void WriteAt(uintptr_t address) {
    asm volatile("movl $1, (%0)" : : "r"(address) : "memory");
}

inline void IntegerDivideByZero() {
    volatile uint32_t zero = 0;
    uint32_t divisor = zero;
    asm volatile("xorl %%edx, %%edx\n\tmovl $1, %%eax\n\tdivl %0" : : "r"(divisor) : "eax", "edx");
}

inline void IllegalInstruction() {
    asm volatile("ud2");
}

inline void Breakpoint() {
    asm volatile("int3");
}

} // namespace faults
