#pragma once
// The list kind of the patching records.

#include <memory>
#include <utility>
#include <vector>

namespace patching {

// A list that may be absent (null handle, encoded as null) or present and
// possibly empty (encoded as []). Copying the handle shares the elements:
// the update-agent code fills a `PatchDetails`, the assessment handler copies
// the handles into its `AssessmentMessage`, and the marks that the
// pending-reboot step sets on elements through either handle show in the
// reply. Use `CloneList` for a separate copy.
template <class T>
using SharedList = std::shared_ptr<std::vector<T>>;

template <class T>
SharedList<T> NewList(std::vector<T> items = {}) {
  return std::make_shared<std::vector<T>>(std::move(items));
}

template <class T>
SharedList<T> CloneList(const SharedList<T>& list) {
  return list ? NewList(*list) : nullptr;
}

}  // namespace patching
