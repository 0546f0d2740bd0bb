/*
 * Fills an instance from the FORMDATA resource stored under its class name, when one exists.
 */
#include "FormResource.h"

#include "Reader.h"
#include "ResourceList.h"

bool InitResourceComponent(TComponent& Instance) {
  const TLResource* resource = LazarusResources().Find(Instance.ClassName(), "FORMDATA");
  if (resource == nullptr) {
    return false;
  }
  ReadComponentFromBinaryStream(resource->Value, Instance);
  return true;
}
