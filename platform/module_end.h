// The end of a module (the program, or a library being unloaded), for
// objects that static destructors may still use.
//
// C++ destroys static objects in the reverse order of their construction, so
// an object that other static objects use while they are destroyed (the
// logging root and its loggers) cannot be an ordinary static object. It is
// allocated on first use and its release is registered here: the releases
// run after the destructors of all other static objects of the module, in
// the reverse order of registration, and before the file layer's handle table
// goes (a release may still close files). In a library that is unloaded this
// frees what would otherwise be lost with the library's data.
#pragma once

namespace platform {

// Registers a function to run at the module's end (at most 16 per module;
// further ones are ignored, and what they would free stays allocated).
void AtModuleEnd(void (*release)());

}  // namespace platform
