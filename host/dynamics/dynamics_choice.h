// Which flight dynamics source flies the aircraft: `--fdm` of serve and run.
//
//   builtin                  the small deterministic model (tests, fallback)
//   jsbsim                   JSBSim with our aircraft (fdm/jsbsim/)
//   fgnet:[ADDRESS:]PORT[,from=SENDER]
//                            a live feed of native FDM packets (from SENDER
//                            only, when it is named)
//   (none given)             JSBSim where it is installed and can run, else
//                            the built-in model; the note says which and why
#pragma once

#include <memory>
#include <string>

#include "host/model/flight_dynamics.h"

namespace gaugehost::dynamics {

struct DynamicsChoice {
    enum Kind { automatic, builtin, jsbsim, fgnet } kind = automatic;
    std::string address = "127.0.0.1";  // fgnet
    int port = 0;                       // fgnet
    std::string sender;                 // fgnet: the one sender taken, or any
    std::string jsbsim_root;            // fdm/jsbsim of the source tree when empty
    bool airborne = false;              // JSBSim starts at 8000 ft, gear up

    static DynamicsChoice of(Kind kind)
    {
        DynamicsChoice c;
        c.kind = kind;
        return c;
    }
};

// Reads the value of --fdm; throws std::invalid_argument naming the choices.
DynamicsChoice parse_dynamics_choice(const std::string& text);

// Starts the source. `note` tells the user which source flies (and, when
// JSBSim was wanted but could not run, why not). Throws DynamicsError when
// the source asked for by name cannot start.
std::unique_ptr<FlightDynamics> make_dynamics(const DynamicsChoice& choice, std::string& note);

// The aircraft folder JSBSim reads: fdm/jsbsim of the working folder, else
// of the source tree the host was built in. Empty when there is none.
std::string default_jsbsim_root();

}  // namespace gaugehost::dynamics
