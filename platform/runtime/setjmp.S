# setjmp and longjmp for libpng's and FreeType's error paths. The buffer is the C library's
# jmp_buf (200 bytes); we keep the callee-saved registers, the stack pointer and the return
# address in its first 64 bytes. Both sides are ours, so nothing is mangled.
    .text
    .globl setjmp, _setjmp, __sigsetjmp, longjmp, _longjmp, __longjmp_chk
    .hidden setjmp, _setjmp, __sigsetjmp, longjmp, _longjmp, __longjmp_chk
    .type setjmp, @function
setjmp:
_setjmp:
__sigsetjmp:
    movq %rbx, 0(%rdi)
    movq %rbp, 8(%rdi)
    movq %r12, 16(%rdi)
    movq %r13, 24(%rdi)
    movq %r14, 32(%rdi)
    movq %r15, 40(%rdi)
    leaq 8(%rsp), %rdx
    movq %rdx, 48(%rdi)
    movq (%rsp), %rdx
    movq %rdx, 56(%rdi)
    xorl %eax, %eax
    ret

    .type longjmp, @function
longjmp:
_longjmp:
__longjmp_chk:
    movl %esi, %eax
    testl %eax, %eax
    jnz 1f
    incl %eax
1:
    movq 0(%rdi), %rbx
    movq 8(%rdi), %rbp
    movq 16(%rdi), %r12
    movq 24(%rdi), %r13
    movq 32(%rdi), %r14
    movq 40(%rdi), %r15
    movq 48(%rdi), %rsp
    jmpq *56(%rdi)

    .section .note.GNU-stack,"",@progbits
