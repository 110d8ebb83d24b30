/* Marks a function as exported from the shared library that defines it.
 *
 * Every library of the system is compiled with hidden symbols, so only what
 * carries this mark leaves it. The engine and the proxy declare their exports
 * with it (include/vornix32.h); a definition takes the visibility of its
 * earlier declaration, so the definitions need no mark of their own. Both
 * libraries also link with -Bsymbolic, so that their own calls of an exported
 * name always reach their own definition, never a library loaded beside them
 * that exports the same name.
 *
 * The headers of the installer and patcher libraries repeat this definition
 * (guarded), so that each public header compiles on its own.
 *
 * On x86-64 Linux there is one calling convention; the 32-bit Windows form
 * (stdcall, arguments removed by the callee) has no counterpart and needs no
 * attribute. */
#ifndef QEL_ENGINE_API_EXPORT_H
#define QEL_ENGINE_API_EXPORT_H

#if defined(__GNUC__)
#define QEL_EXPORT __attribute__((visibility("default")))
#else
#define QEL_EXPORT
#endif

#endif
