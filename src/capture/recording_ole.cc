/*
 * Records calls at the lower olewrapper layer. RecordingOleUtil::CreateObject wraps each created
 * Unknown together with its ProgID, and that Unknown opens a log node when it is turned into a
 * Dispatch. Record begins, makes and closes each Dispatch call in the log, and each result comes
 * back as a RecordingVariant whose ToIDispatch opens a node for the object that call returned. Raw
 * interface pointers and Release pass straight through; no reference counting is done here.
 */
#include "src/capture/recording_ole.h"

#include "src/microsoft/olewrapper/dispatch.h"
#include "src/microsoft/olewrapper/unknown.h"
#include "src/microsoft/olewrapper/variant.h"

namespace capture {
namespace {

using olewrapper::Arguments;
using olewrapper::Dispatch;
using VariantResult = base::Result<std::unique_ptr<olewrapper::Variant>>;

// The node is fixed at construction. All three call kinds go through Record, with the inner call
// held back in a lambda until Record runs it.
class RecordingDispatch final : public Dispatch {
 public:
  RecordingDispatch(std::shared_ptr<CallLog> log, uint32_t node, std::unique_ptr<Dispatch> inner)
      : log_(std::move(log)), node_(node), inner_(std::move(inner)) {}

  VariantResult CallMethod(std::string_view name, const Arguments& args = {}) override {
    return Record(CallKind::kMethod, name, args, [&] { return inner_->CallMethod(name, args); });
  }
  // Returns the agent's own pointer, not a wrapper.
  olewrapper::RawDispatch GetDispatch() const override { return inner_->GetDispatch(); }
  VariantResult GetProperty(std::string_view name, const Arguments& args = {}) override {
    return Record(CallKind::kGet, name, args, [&] { return inner_->GetProperty(name, args); });
  }
  VariantResult PutProperty(std::string_view name, const Arguments& args) override {
    return Record(CallKind::kPut, name, args, [&] { return inner_->PutProperty(name, args); });
  }
  int32_t Release() override { return inner_->Release(); }

 private:
  template <class F>
  VariantResult Record(CallKind kind, std::string_view name, const Arguments& args, const F& call);

  std::shared_ptr<CallLog> log_;
  uint32_t node_;
  std::unique_ptr<Dispatch> inner_;
};

// A result; the object it holds is recorded as the result of its call.
class RecordingVariant final : public olewrapper::Variant {
 public:
  RecordingVariant(std::shared_ptr<CallLog> log, uint32_t call, std::unique_ptr<olewrapper::Variant> inner)
      : log_(std::move(log)), call_(call), inner_(std::move(inner)) {}

  base::Error Clear() override { return inner_->Clear(); }
  // Delegating to other's ToIDispatch means a RecordingVariant passed here still gets its result
  // node.
  std::unique_ptr<Dispatch> ConvertVariantToIDispatch(olewrapper::Variant& other) override {
    return other.ToIDispatch();
  }
  int64_t GetVal() const override { return inner_->GetVal(); }
  olewrapper::RawVariant GetVariant() const override { return inner_->GetVariant(); }
  std::unique_ptr<Dispatch> ToIDispatch() override {
    // The node is asked of the log at conversion, not when the result was made, so a result never
    // turned into a Dispatch adds no node.
    return std::make_unique<RecordingDispatch>(log_, log_->ResultObject(call_), inner_->ToIDispatch());
  }
  std::string ToString() const override { return inner_->ToString(); }
  olewrapper::TypedValue Value() const override { return inner_->Value(); }

 private:
  std::shared_ptr<CallLog> log_;
  uint32_t call_;
  std::unique_ptr<olewrapper::Variant> inner_;
};

template <class F>
VariantResult RecordingDispatch::Record(CallKind kind, std::string_view name, const Arguments& args, const F& call) {
  // A Dispatch over no object makes the call with no log entry.
  if (!inner_->GetDispatch()) return call();
  std::vector<Observed> observed;
  observed.reserve(args.size());
  for (const olewrapper::Argument& a : args) observed.push_back(Observe(a));
  // The call is begun before it is made, so a failing call still has its index for Failed.
  const uint32_t index = log_->Begin(node_, kind, name, std::move(observed));
  auto [variant, err] = call();
  if (err) {
    log_->Failed(index, err);
    return {nullptr, err};
  }
  // The result is observed from its VARTYPE and typed value before it is wrapped. The wrapper
  // keeps index so any object in the result is tied to this call.
  log_->Succeeded(index, Observe(VariantType(*variant), variant->Value()));
  return {std::make_unique<RecordingVariant>(log_, index, std::move(variant)), {}};
}

class RecordingUnknown final : public olewrapper::Unknown {
 public:
  RecordingUnknown(std::shared_ptr<CallLog> log, std::string prog_id, std::unique_ptr<olewrapper::Unknown> inner)
      : log_(std::move(log)), prog_id_(std::move(prog_id)), inner_(std::move(inner)) {}

  // Both conversions are wrapped the same way. Each success opens a node under the ProgID given at
  // creation.
  base::Result<std::unique_ptr<Dispatch>> ConvertToIDispatch() override { return Wrap(inner_->ConvertToIDispatch()); }
  olewrapper::RawUnknown GetUnknown() const override { return inner_->GetUnknown(); }
  void Release() override { inner_->Release(); }
  base::Result<std::unique_ptr<Dispatch>> ToIDispatch(const olewrapper::Guid& iid) override {
    return Wrap(inner_->ToIDispatch(iid));
  }

 private:
  base::Result<std::unique_ptr<Dispatch>> Wrap(base::Result<std::unique_ptr<Dispatch>> got) {
    // On failure only a note is written; no node is made.
    if (got.error) {
      log_->Note("the IDispatch interface of " + prog_id_ + " could not be had: " + got.error.Text());
      return got;
    }
    return {std::make_unique<RecordingDispatch>(log_, log_->Created(prog_id_), std::move(got.value)), {}};
  }

  std::shared_ptr<CallLog> log_;
  std::string prog_id_;
  std::unique_ptr<olewrapper::Unknown> inner_;
};

}  // namespace

base::Error RecordingOle::CoInitializeEx() {
  base::Error err = inner_->CoInitializeEx();
  // The error goes back unchanged after the note.
  if (err) log_->Note("COM could not be initialised: " + err.Text());
  return err;
}

base::Result<std::unique_ptr<olewrapper::Unknown>> RecordingOleUtil::CreateObject(std::string_view prog_id) {
  auto [object, err] = inner_->CreateObject(prog_id);
  if (err) {
    log_->Note("the object " + std::string(prog_id) + " could not be created: " + err.Text());
    // An object that was not made gets no wrapper and no node.
    return {nullptr, err};
  }
  return {std::make_unique<RecordingUnknown>(log_, std::string(prog_id), std::move(object)), {}};
}

}  // namespace capture
