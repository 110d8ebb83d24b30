// A category of the logging library: a dotted name, a threshold, the writer
// that receives its events, and whether events pass on to the parent
// category (additivity).
#pragma once

#include "core/logging/TScriboLevel.h"
#include "core/logging/cScriboNamedEle.h"

class cScriboWriter;

class cScriboCategory : public cScriboNamedEle {
 public:
  cScriboCategory(String Name, TScriboLevel Level, String WriterName, cScriboWriter* Writer, bool Inherited)
      : cScriboNamedEle(std::move(Name)),
        FLevel(Level),
        FWriterName(std::move(WriterName)),
        FWriter(Writer),
        FInherited(Inherited) {}

  TScriboLevel Level() const { return FLevel; }
  const String& WriterName() const { return FWriterName; }
  cScriboWriter* Writer() const { return FWriter; }
  bool Inherited() const { return FInherited; }

  // category.<name>=<level>, <writer>; category.<name>.additivity=true when on.
  void doGetProperties(cScriboProperties& Props) const override;

 private:
  TScriboLevel FLevel;
  String FWriterName;
  cScriboWriter* FWriter;  // owned by the root
  bool FInherited;
};
