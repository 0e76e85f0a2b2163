#include "com/host_application.h"

#include <new>

#include "vst3/abi/com_object.h"
#include "vst3/abi/interfaces.h"
#include "vst3/abi/text.h"
#include "vst3host/host_message.h"

namespace vst3host {

namespace {

using namespace vst3::abi;

// An interface we report as supported by value; nothing in the host depends on it.
constexpr Uid kReportedExtra = make_iid(0x6DE14B88, 0x03F94F09, 0xA2552F0F, 0x9326593E);

class HostApplication final : public ComObject<HostApplication, 2> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IHostApplication::iid, 0}, {IPlugInterfaceSupport::iid, 1}};

  explicit HostApplication(std::string name)
      : ComObject({&kApplicationTable, &kSupportTable}), name_(std::move(name)) {}

  // [any thread] Writes at most 127 UTF-16 units; the last unit always stays zero.
  tresult getName(TChar* name) noexcept {
    if (name == nullptr) return kInvalidArgument;
    copy_to_string128(name_, name);
    return kResultOk;
  }

  // [any thread] Only messages can be created.
  tresult createInstance(char* cid, char* iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    if (!uid_equals(cid, IMessage::iid)) return kNotImplemented;
    if (!uid_equals(iid, FUnknown::iid) && !uid_equals(iid, IMessage::iid)) return kNoInterface;
    return contain_failure(kInternalError, [&] {
      IMessage* message = create_host_message();
      if (message == nullptr) return kOutOfMemory;
      // The message's one reference goes to the caller; both ids name its only face.
      *obj = message;
      return kResultOk;
    });
  }

  // [any thread]
  tresult isPlugInterfaceSupported(const char* iid) noexcept {
    if (iid == nullptr) return kInvalidArgument;
    static constexpr Uid kSupported[] = {
        IComponent::iid, IAudioProcessor::iid, IEditController::iid,  IConnectionPoint::iid,
        IUnitInfo::iid,  IMidiMapping::iid,    IProgramListData::iid, kReportedExtra};
    for (const Uid& id : kSupported)
      if (uid_equals(iid, id)) return kResultOk;
    return kResultFalse;
  }

  static constexpr IHostApplicationVtbl kApplicationTable{
      unknown_slots<0>(), entry<0, &HostApplication::getName>,
      entry<0, &HostApplication::createInstance>};
  static constexpr IPlugInterfaceSupportVtbl kSupportTable{
      unknown_slots<1>(), entry<1, &HostApplication::isPlugInterfaceSupported>};

 private:
  ~HostApplication() = default;

  const std::string name_;
};

}  // namespace

ComPtr<IHostApplication> create_host_application(std::string host_name) {
  auto* app = new (std::nothrow) HostApplication(std::move(host_name));
  if (app == nullptr) return {};
  return ComPtr<IHostApplication>::adopt(app->face_as<IHostApplication, 0>());
}

}  // namespace vst3host
