/*
 * Binds the OleUtil interface to the system's COM library. Each platform defines the two calls,
 * and outside Windows they give a null pointer and the not-available error.
 */
#pragma once
// OleUtil over the system's COM library.

#include "src/microsoft/olewrapper/ole_util.h"

namespace olewrapper {

class OleUtilService final : public OleUtil {
 public:
  base::Result<std::unique_ptr<Variant>> CallMethod(RawDispatch dispatch, std::string_view name,
                                                    const Arguments& args = {}) override;
  base::Result<std::unique_ptr<Unknown>> CreateObject(std::string_view prog_id) override;
};

}  // namespace olewrapper
