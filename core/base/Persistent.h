// The persistent-object base of the system's assignable classes.
//
// `Assign` copies the state of another object into this one. The base knows
// no classes: it hands the request to the source's `AssignTo`, and when no
// class along the way knows how to copy, it raises EConvertError
// "Cannot assign a <source class> to a <destination class>". A class that can
// copy from some sources overrides `Assign` (copy from them) or `AssignTo`
// (copy into them) and passes everything else on to the inherited version.
#pragma once

#include <string>
#include <typeinfo>

class TPersistent {
 public:
  TPersistent() = default;
  virtual ~TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;

  // Copies Source into this object. nullptr raises as well.
  virtual void Assign(const TPersistent* Source);

  // The class name of the object's dynamic type ("cLongList").
  std::string ClassName() const;

 protected:
  // Copies this object into Dest; the base raises EConvertError.
  virtual void AssignTo(TPersistent* Dest) const;
};

// The readable name of a type ("cLongList" rather than "9cLongList").
std::string DemangledTypeName(const std::type_info& type);
