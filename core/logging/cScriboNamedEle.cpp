/*
 * Gives the named-element base its defaults: no settable properties and no keys to write.
 */
#include "core/logging/cScriboNamedEle.h"

String cScriboNamedEle::doSetProperty(const String&, const String&) { return String(); }

void cScriboNamedEle::doGetProperties(cScriboProperties&) const {}
