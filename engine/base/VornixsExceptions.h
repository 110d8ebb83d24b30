// The engine's own exception classes. The exported functions map each to a
// result code; nothing raised inside the engine leaves it.
#pragma once

#include "core/base/Exception.h"

#define QEL_VORNIXS_EXCEPTION(Name, Parent)                   \
  class Name : public Parent {                                \
   public:                                                    \
    using Parent::Parent;                                     \
    const char* ClassName() const override { return #Name; }  \
  };

QEL_VORNIXS_EXCEPTION(EVornixs, Exception)
QEL_VORNIXS_EXCEPTION(EVornixsInvalidHandle, EVornixs)
QEL_VORNIXS_EXCEPTION(EVornixsInvalidTaskNo, EVornixsInvalidHandle)
QEL_VORNIXS_EXCEPTION(EVornixsInvalidIdentNo, EVornixsInvalidHandle)
QEL_VORNIXS_EXCEPTION(EVornixsInvalidUserId, EVornixs)
QEL_VORNIXS_EXCEPTION(EVornixsTask, EVornixs)
QEL_VORNIXS_EXCEPTION(EVornixsTaskLockFile, EVornixsTask)
QEL_VORNIXS_EXCEPTION(EVornixsTaskLockFileCreate, EVornixsTaskLockFile)
QEL_VORNIXS_EXCEPTION(EVornixsTaskLockFileNotFound, EVornixsTaskLockFile)
QEL_VORNIXS_EXCEPTION(EVornixsFatal, EVornixs)
QEL_VORNIXS_EXCEPTION(EVornixsLockOwnerIsNull, EVornixsFatal)

#undef QEL_VORNIXS_EXCEPTION
