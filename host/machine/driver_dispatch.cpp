#include "driver_dispatch.h"

#include "../core/efi_guid.h"
#include "../loader/dependency_expression.h"

namespace boardsim {
namespace {

// Where one driver stands in dispatch. Each starts kListed; Admit() moves it to kWaiting or to
// one of the states that keep it from ever starting; starting it makes it kStarted (or
// kUnloadable when its image fails to load then), by way of kStarting while the drivers placed
// next to it start; a driver still kWaiting when no round starts
// anything ends as it is, and ExplainWaiting() says why.
enum class DriverState {
  kListed,      // in the board's order, not judged yet
  kWaiting,     // takes part: starts once its dependency holds, or next to the driver it names
  kStarting,    // being started, with the drivers placed BEFORE and AFTER it
  kStarted,     // its entry point ran; `round` says in which round
  kNotInBuild,  // no image of this name in the build
  kUnloadable,  // its image cannot be loaded
  kMalformed,   // its dependency section cannot be decoded
  kOnRequest,   // SOR: only a Schedule() call would release it
};

struct Candidate {
  DispatchedDriver driver;
  const ImageCode *code = nullptr;
  std::string loadError;        // set when the image is in the build but cannot be loaded
  DriverState state = DriverState::kListed;
  bool waiting() const { return state == DriverState::kWaiting; }

  // The image's dependency section, decoded when the image was first loaded; an empty
  // expression for a driver without an image.
  const firmware_volume::Depex &expression() const {
    static const firmware_volume::Depex kNone;
    return code != nullptr ? code->dispatch.expression : kNone;
  }
  // Why the section cannot be decoded; "" when it can.
  const std::string &malformed() const {
    static const std::string kNone;
    return code != nullptr ? code->dispatch.malformed : kNone;
  }
};

class Dispatcher {
 public:
  Dispatcher(Machine &machine, ImageCache &cache, const BootConfig &boot) : machine_(machine) {
    for (const std::string &name : boot.order) {
      Candidate candidate;
      candidate.driver.name = name;
      candidate.driver.present = cache.Exists(name);
      if (candidate.driver.present) candidate.code = cache.Get(name, candidate.loadError);
      candidates_.push_back(std::move(candidate));
    }
    for (Candidate &candidate : candidates_) Describe(candidate);
  }

  std::vector<DispatchedDriver> ByDependencies() {
    for (Candidate &candidate : candidates_) Admit(candidate);
    auto installed = [this](const EFI_GUID &guid) { return machine_.handles.IsInstalled(guid); };
    for (int round = 1;; round++) {
      // Every waiting driver is judged by the protocols there at the start of the round.
      std::vector<size_t> ready;
      for (size_t i = 0; i < candidates_.size(); i++) {
        const Candidate &candidate = candidates_[i];
        if (candidate.waiting() && ByValue(candidate) && DependencyHolds(candidate.expression(), installed)) {
          ready.push_back(i);
        }
      }
      for (size_t i : ready) {
        if (!StartInPlace(i, round)) return Started();
      }
      bool lateProtocolsInstalled = round == 1 && machine_.platform.InstallLateProtocols();
      if (ready.empty() && !lateProtocolsInstalled) break;
    }
    std::vector<DispatchedDriver> drivers = Started();
    for (Candidate &candidate : candidates_) {
      if (candidate.driver.round != 0) continue;
      if (candidate.waiting()) ExplainWaiting(candidate, installed);
      drivers.push_back(candidate.driver);
    }
    return drivers;
  }

  std::vector<DispatchedDriver> LikeTheShell() {
    std::vector<DispatchedDriver> drivers;
    for (size_t i = 0; i < candidates_.size(); i++) {
      if (candidates_[i].driver.present) {
        Start(i, 1);
      } else {
        candidates_[i].state = DriverState::kNotInBuild;
        candidates_[i].driver.notDispatched = "not in this build";
      }
      drivers.push_back(candidates_[i].driver);
      if (machine_.halted()) return drivers;
    }
    machine_.platform.InstallLateProtocols();
    return drivers;
  }

 private:
  static bool ByValue(const Candidate &candidate) {
    return candidate.expression().kind == firmware_volume::Depex::Kind::kExpression;
  }

  void Describe(Candidate &candidate) const {
    if (candidate.code == nullptr) return;
    if (!candidate.malformed().empty()) {
      candidate.driver.dependency = "malformed (" + candidate.malformed() + ")";
    } else if (!ByValue(candidate)) {
      candidate.driver.dependency =
          DependencyText(candidate.expression(), [this](const EFI_GUID &file) { return FileName(file); });
    } else {
      candidate.driver.dependency = candidate.code->dispatch.text;
    }
  }

  // The driver whose firmware file has this GUID, or the GUID itself.
  std::string FileName(const EFI_GUID &file) const {
    for (const Candidate &candidate : candidates_) {
      if (candidate.code != nullptr && candidate.code->fileGuid && SameGuid(*candidate.code->fileGuid, file)) {
        return candidate.driver.name;
      }
    }
    return GuidText(file);
  }

  // Decides whether a driver takes part in dispatch; reports why not when it cannot.
  void Admit(Candidate &candidate) {
    DispatchedDriver &driver = candidate.driver;
    if (!driver.present) {
      candidate.state = DriverState::kNotInBuild;
      driver.notDispatched = "not in this build";
    } else if (candidate.code == nullptr) {
      candidate.state = DriverState::kUnloadable;
      machine_.faults.push_back({"load", driver.name, candidate.loadError});
      driver.status = EFI_LOAD_ERROR;
      driver.notDispatched = "the image cannot be loaded";
    } else if (!candidate.malformed().empty()) {
      candidate.state = DriverState::kMalformed;
      driver.notDispatched = "malformed dependency section: " + candidate.malformed();
      machine_.faults.push_back({"dependency", driver.name, driver.notDispatched + "; not dispatched"});
    } else if (candidate.expression().scheduleOnRequest) {
      candidate.state = DriverState::kOnRequest;
      driver.notDispatched = "scheduled on request (SOR): only a Schedule() call releases it, and nothing makes one";
    } else {
      candidate.state = DriverState::kWaiting;
    }
  }

  // Starts a driver with the ones placed BEFORE and AFTER it; false once the machine halted.
  bool StartInPlace(size_t index, int round) {
    if (!candidates_[index].waiting()) return true;
    candidates_[index].state = DriverState::kStarting;
    const std::optional<EFI_GUID> &file = candidates_[index].code->fileGuid;
    auto placed = [&](firmware_volume::Depex::Kind placement) {
      for (size_t i = 0; i < candidates_.size(); i++) {
        const Candidate &other = candidates_[i];
        if (other.waiting() && other.expression().kind == placement && file &&
            SameGuid(ToEfiGuid(other.expression().file), *file) && !StartInPlace(i, round)) {
          return false;
        }
      }
      return true;
    };
    if (!placed(firmware_volume::Depex::Kind::kBefore)) return false;
    Start(index, round);
    if (machine_.halted()) return false;
    return placed(firmware_volume::Depex::Kind::kAfter);
  }

  void Start(size_t index, int round) {
    DispatchedDriver &driver = candidates_[index].driver;
    std::string error;
    int image = machine_.LoadAndStart(driver.name, error);
    if (image < 0) {
      candidates_[index].state = DriverState::kUnloadable;
      machine_.faults.push_back({"load", driver.name, error});
      driver.status = EFI_LOAD_ERROR;
      driver.notDispatched = "the image cannot be loaded";
      return;
    }
    candidates_[index].state = DriverState::kStarted;
    driver.image = image;
    driver.round = round;
    driver.status = machine_.images[size_t(image)].status;
    started_.push_back(index);
  }

  void ExplainWaiting(Candidate &candidate, const ProtocolInstalled &installed) const {
    DispatchedDriver &driver = candidate.driver;
    if (ByValue(candidate)) {
      driver.notDispatched = "its dependency never held";
      driver.unmet = UnmetTerms(candidate.expression(), installed);
    } else {
      driver.notDispatched = "the driver it is placed next to was never dispatched";
      driver.unmet = {driver.dependency};
    }
  }

  std::vector<DispatchedDriver> Started() const {
    std::vector<DispatchedDriver> drivers;
    for (size_t index : started_) drivers.push_back(candidates_[index].driver);
    return drivers;
  }

  Machine &machine_;
  std::vector<Candidate> candidates_;  // in the board's order
  std::vector<size_t> started_;        // indexes into candidates_, in the order started
};

}  // namespace

std::vector<DispatchedDriver> DispatchDrivers(Machine &machine, ImageCache &cache, const BootConfig &boot) {
  Dispatcher dispatcher(machine, cache, boot);
  return boot.dispatch == DispatchMode::kShell ? dispatcher.LikeTheShell() : dispatcher.ByDependencies();
}

}  // namespace boardsim
