/*
 * Scripted driving tests, each run on a fresh Car that wraps one VehicleModel. A Car reads a
 * vehicle file, or uses the built-in parameters when the definition is empty, prepares the model,
 * optionally lays a plane and platform as the ground, and places the vehicle at a start pose. Each
 * Run function steps a Car with a fixed 4 ms step: it settles the car first, often launches it at
 * a speed, then drives with set inputs and gathers figures into a result struct. Energy and Finite
 * give checks on a run, and HoldSpeed gives a simple speed-keeping pedal.
 */
#include "testing/manoeuvres.h"

#include <algorithm>
#include <cmath>

namespace manoeuvre {

namespace {

// 250 steps to a second: 125 steps is 0.5 s, 500 is 2 s, 2500 is 10 s.
constexpr float kDt = 0.004f;

// The plane z = height + gradeX X + gradeY Y as two upward triangles, stored as
// (u, w, z) = (model Y, model X, Z), counter-clockwise in (u, w).
void AddPlane(GroundStore& g, const Ground& ground) {
    const float l = ground.halfSize;
    auto z = [&](float x, float y) {
        return ground.height + ground.gradeX * x + ground.gradeY * y;
    };
    // Each vertex is (u, w, z), so z takes (w, u): the second vertex, u = l and w = -l, lies at X
    // = -l and Y = l.
    g.vertices = {{-l, -l, z(-l, -l)}, {l, -l, z(-l, l)}, {l, l, z(l, l)}, {-l, l, z(l, -l)}};
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    if (ground.platformHalfSize > 0) {
        // First in the store, so the placement finds it.
        const float a = ground.platformHalfSize, h = ground.platformHeight;
        // The platform's four corners are appended as vertices 4 to 7 at the flat height h, so the
        // plane's triangles keep their vertex numbers 0 to 3.
        g.vertices.insert(g.vertices.end(), {{-a, -a, h}, {a, -a, h}, {a, a, h}, {-a, a, h}});
        g.triangles.insert(g.triangles.begin(), {{4, 5, 6}, {4, 6, 7}});
    }
    g.BuildIndex();
}

}  // namespace

Car::Car(const std::string& definition, Ground ground, float yaw)
    : model_(std::make_unique<VehicleModel>()) {
    if (definition.empty())
        model_->UseBuiltInParameters();
    else
        model_->ReadVehicleFile(definition);
    // Prepared first, then the ground is laid, then the vehicle placed, so the placement is made
    // on the ground just added.
    model_->PrepareModel();
    // With halfSize 0 or less the model's own ground is kept.
    if (ground.halfSize > 0) AddPlane(model_->ground(), ground);
    StartPose pose;
    pose.yaw = yaw;
    model_->PlaceVehicle(pose);
}

void Car::Step(float dt, float steering, float pedal) {
    model_->StepDynamics(dt, steering, pedal, &reverse);
    time_ += dt;
}

void Car::Run(float seconds, float dt, float steering, float pedal) {
    // The step count is rounded: Run(1, 0.004, ...) makes 250 steps, and a length that is not a
    // whole number of steps is rounded to the nearest.
    const long steps = std::lround(seconds / dt);
    for (long i = 0; i < steps; ++i) Step(dt, steering, pedal);
}

void Car::Launch(float speed) {
    VehicleState& st = s();
    // The speed goes along the current yaw in the horizontal plane; the vertical velocity is left
    // as it was.
    const float yaw = st.angles(2, 0);
    st.velocity(0, 0) = speed * std::cos(yaw);
    st.velocity(1, 0) = speed * std::sin(yaw);
    // Each wheel spins at speed over its loaded radius, so it starts rolling without slip: 20 m/s
    // on a radius of 0.29 m is about 69 rad/s.
    for (WheelState& w : st.wheels) w.spinRate = speed / (p().RMAX - w.tireDeflection);
}

float Car::HoldSpeed(float target) const {
    // A proportional pedal with gain 0.5, positive when too fast: 1 m/s over gives 0.5, 3 m/s over
    // is clamped to 1.
    const float error = ForwardSpeed() - target;
    return std::clamp(error * 0.5f, -1.0f, 1.0f);
}

float Car::Speed() const {
    return math::norm(model_->state().velocity);
}

float Car::ForwardSpeed() const {
    return ::ForwardSpeed(model_->state());
}

// The sum of the body's kinetic, rotational and potential energy, each wheel's motion, height and
// spin, the tire and strut springs and the anti-roll coupling; dampers only take energy out, so a
// rise shows the integration adding energy.
double Car::Energy() const {
    const VehicleState& st = model_->state();
    const VehicleParameters& q = p();
    const double g = q.GRAVITY;
    double e = 0;
    const double vz = st.velocity(2, 0);
    double vv = 0;
    for (unsigned k = 0; k < 3; ++k) vv += double(st.velocity(k, 0)) * st.velocity(k, 0);
    e += 0.5 * q.M * vv + q.M * g * st.position(2, 0);
    for (unsigned k = 0; k < 3; ++k)
        e += 0.5 * st.inertia(k, 0) * double(st.angularVelocity(k, 0)) * st.angularVelocity(k, 0);
    for (const WheelState& w : st.wheels) {
        const double wheelVz = vz + w.suspensionDeflectionRate;
        // vh is the horizontal part of the body's squared speed: each unsprung mass moves with the
        // body horizontally and with the body plus its strut rate vertically.
        const double vh = vv - vz * vz;
        e += 0.5 * w.unsprungMass * (vh + wheelVz * wheelVz);
        e += w.unsprungMass * g *
             (st.position(2, 0) + q.ANCHOR_HEIGHT - q.SPRING_LENGTH + w.suspensionDeflection);
        e += 0.5 * w.spinInertia * double(w.spinRate) * w.spinRate;
        e += 0.5 * w.suspensionSpringConstant * double(w.suspensionDeflection) *
             w.suspensionDeflection;
        e += 0.5 * w.tireSpringConstant * double(w.tireDeflection) * w.tireDeflection;
    }
    const auto& w = st.wheels;
    const double front = w[0].suspensionDeflection - w[1].suspensionDeflection;
    const double rear = w[2].suspensionDeflection - w[3].suspensionDeflection;
    // This is the energy of the forces ApplyAntiRoll adds: its derivative in x0 is ANTIROLL (x0 -
    // x1) / TF squared, the force on wheel 0.
    e += 0.5 * q.ANTIROLL * (front * front / (q.TF * q.TF) + rear * rear / (q.TR * q.TR));
    return e;
}

// Only position, velocity, angles, angular velocity and each wheel's spin rate and strut
// deflection are checked.
bool Car::Finite() const {
    const VehicleState& st = model_->state();
    for (const Vec* v : {&st.position, &st.velocity, &st.angles, &st.angularVelocity})
        for (unsigned k = 0; k < 3; ++k)
            if (!std::isfinite((*v)(k, 0))) return false;
    for (const WheelState& w : st.wheels)
        if (!std::isfinite(w.spinRate) || !std::isfinite(w.suspensionDeflection)) return false;
    return true;
}

SteadyCircle RunSteadyCircle(const std::string& definition, float speed, float steer) {
    Car car(definition);
    // One second with no inputs lets the car settle on its wheels before the launch.
    car.Run(1, kDt, 0, 0);
    car.Launch(speed);
    SteadyCircle r{speed, steer};
    // Settle on the circle, then average the last two seconds.
    for (int i = 0; i < 2500; ++i) car.Step(kDt, steer, car.HoldSpeed(speed));
    double yaw = 0, lateral = 0, reported = 0;
    const int n = 500;
    for (int i = 0; i < n; ++i) {
        car.Step(kDt, steer, car.HoldSpeed(speed));
        // Updated each step so lateralAcceleration is fresh for the reported average.
        car.model().UpdateRoadMeasures();
        yaw += car.s().angleRates(2, 0);
        lateral += car.ForwardSpeed() * car.s().angleRates(2, 0);
        reported += car.s().lateralAcceleration;
    }
    r.yawRate = static_cast<float>(yaw / n);
    // The sum of v times r over the sum of r, a speed weighted by yaw rate; with an average yaw
    // rate of 0 that quotient cannot be taken, so the last forward speed is used.
    r.forwardSpeed = r.yawRate != 0 ? static_cast<float>(lateral / yaw) : car.ForwardSpeed();
    // The steady-circle relation a = v r, to compare with the model's own reportedLateral.
    r.lateralAcceleration = static_cast<float>(lateral / n);
    r.reportedLateral = static_cast<float>(reported / n);
    return r;
}

StepSteer RunStepSteer(const std::string& definition, float speed, float steer) {
    Car car(definition);
    car.Run(1, kDt, 0, 0);
    car.Launch(speed);
    // A second coasting second and a second launch restore the speed after the car has settled at
    // it, so the steer is applied from the target speed.
    car.Run(1, kDt, 0, 0);
    car.Launch(speed);
    StepSteer r;
    for (int i = 0; i < 1000; ++i) {
        car.Step(kDt, steer, car.HoldSpeed(speed));
        const float rate = car.s().angleRates(2, 0);
        r.time.push_back((i + 1) * kDt);
        r.yawRate.push_back(rate);
        // Keeps the largest magnitude so far with the sign of steer.
        r.peakYawRate = std::copysign(std::max(std::fabs(r.peakYawRate), std::fabs(rate)), steer);
    }
    double tail = 0;
    // The last 250 of the 1000 samples, i.e. the final second of the 4 s run.
    for (size_t i = r.yawRate.size() - 250; i < r.yawRate.size(); ++i) tail += r.yawRate[i];
    r.steadyYawRate = static_cast<float>(tail / 250);
    r.speed = car.ForwardSpeed();
    return r;
}

Braking RunBraking(const std::string& definition, float speed, float mu0) {
    Car car(definition);
    // Friction is written through the state index before settling, so the whole run uses mu0.
    for (int w = 0; w < kWheelCount; ++w)
        car.model().WriteScalarState(state_index::Wheel(w, state_index::kWheelFrictionCoefficient),
                                     mu0);
    car.Run(1, kDt, 0, 0);
    car.Launch(speed);
    const float x0 = car.s().position(0, 0);
    Braking r;
    // Stops at forward speed 0.05 m/s or after 5000 steps (20 s).
    for (int i = 0; i < 5000 && car.ForwardSpeed() > 0.05f; ++i) {
        car.Step(kDt, 0, 1);
        r.distance.push_back(car.s().position(0, 0) - x0);
        r.speed.push_back(car.ForwardSpeed());
    }
    r.stoppingDistance = car.s().position(0, 0) - x0;
    return r;
}

Drop RunDrop(const std::string& definition, float height, float seconds) {
    Car car(definition);
    car.Run(2, kDt, 0, 0);
    car.s().position(2, 0) += height;
    for (Vec* v : {&car.s().velocity, &car.s().angularVelocity}) *v = Vec(3, 1);
    Drop r;
    r.energyBefore = car.Energy();
    r.energyPeakAfter = r.energyBefore;
    const float x0 = car.s().position(0, 0), y0 = car.s().position(1, 0);
    float v050 = 0, v100 = 0;
    const int steps = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < steps; ++i) {
        car.Step(kDt, 0, 0);
        const VehicleState& st = car.s();
        // Vertical speeds at 0.5 s and 1.0 s; their difference over 0.5 s is the mean fall
        // acceleration, and with a run shorter than 1 s v100 stays 0.
        if (i + 1 == 125) v050 = st.velocity(2, 0);
        if (i + 1 == 250) v100 = st.velocity(2, 0);
        r.time.push_back((i + 1) * kDt);
        r.z.push_back(st.position(2, 0));
        const double e = car.Energy();
        r.energy.push_back(static_cast<float>(e));
        r.energyPeakAfter = std::max(r.energyPeakAfter, e);
        for (const WheelState& w : st.wheels) {
            r.minNormalForce = std::min(r.minNormalForce, w.tireForce(2, 0));
            r.maxTireDeflection = std::max(r.maxTireDeflection, w.tireDeflection);
            r.maxSpin = std::max(r.maxSpin, std::fabs(w.spinRate));
        }
    }
    r.fallAcceleration = (v100 - v050) / 0.5f;
    // Horizontal distance from where the drop began.
    r.drift = std::hypot(car.s().position(0, 0) - x0, car.s().position(1, 0) - y0);
    return r;
}

PlatformDrop RunPlatformDrop(const std::string& definition, float height) {
    Ground ground;
    ground.platformHalfSize = 10;
    ground.platformHeight = height;
    Car car(definition, ground);
    car.Run(2, kDt, 0, 0);
    // The settled height less the platform height: the resting height the car would have on a
    // surface at height zero.
    const float rest = car.s().position(2, 0) - height;
    // At 5 m/s the car drives off the platform, whose half size is 10.
    car.Launch(5);
    PlatformDrop r;
    r.energyBefore = car.Energy();
    r.energyPeakAfter = r.energyBefore;
    r.lowestBelowRest = 0;
    for (int i = 0; i < 2500; ++i) {
        car.Step(kDt, 0, 0);
        const VehicleState& st = car.s();
        r.energyPeakAfter = std::max(r.energyPeakAfter, car.Energy());
        // The deepest the body goes below that resting height, never less than 0.
        r.lowestBelowRest = std::max(r.lowestBelowRest, rest - st.position(2, 0));
        for (const WheelState& w : st.wheels) {
            r.minNormalForce = std::min(r.minNormalForce, w.tireForce(2, 0));
            r.maxTireDeflection = std::max(r.maxTireDeflection, w.tireDeflection);
            r.maxSpin = std::max(r.maxSpin, std::fabs(w.spinRate));
        }
    }
    r.sideways = std::fabs(car.s().position(1, 0));
    return r;
}

HillStart RunHillStart(const std::string& definition, float grade, float seconds) {
    Car car(definition, Ground{500, grade, 0});
    // Two seconds at pedal 1 settle the car on the grade before pedal -1 starts the climb.
    car.Run(2, kDt, 0, 1);
    const float x0 = car.s().position(0, 0);
    HillStart r;
    const long steps = std::lround(seconds / kDt);
    for (long i = 0; i < steps; ++i) {
        car.Step(kDt, 0, -1);
        // The farthest the car has gone back down the X axis from its start.
        r.rolledBack = std::max(r.rolledBack, x0 - car.s().position(0, 0));
    }
    r.climbed = car.s().position(0, 0) - x0;
    r.speed = car.ForwardSpeed();
    return r;
}

SlopeHold RunSlopeHold(const std::string& definition, float grade, float seconds, float mu0) {
    Car car(definition, Ground{500, grade, 0});
    // A mu0 of 0 or less keeps the vehicle's own friction.
    if (mu0 > 0)
        for (int w = 0; w < kWheelCount; ++w)
            car.model().WriteScalarState(
                state_index::Wheel(w, state_index::kWheelFrictionCoefficient), mu0);
    car.Run(3, kDt, 0, 1);
    const float x0 = car.s().position(0, 0);
    SlopeHold r;
    const int steps = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < steps; ++i) {
        car.Step(kDt, 0, 1);
        // One sample each 250 steps, once a second.
        if ((i + 1) % 250 == 0) {
            r.time.push_back((i + 1) * kDt);
            r.travel.push_back(car.s().position(0, 0) - x0);
        }
    }
    r.finalTravel = car.s().position(0, 0) - x0;
    return r;
}

AcrossSlope RunAcrossSlope(const std::string& definition, float grade, float mu0, float seconds,
                           float pedal) {
    // Facing +X on a plane rising towards +Y: the left side is uphill.
    Car car(definition, Ground{500, 0, grade});
    for (int w = 0; w < kWheelCount; ++w)
        car.model().WriteScalarState(state_index::Wheel(w, state_index::kWheelFrictionCoefficient),
                                     mu0);
    AcrossSlope r;
    const int steps = static_cast<int>(std::lround(seconds / kDt));
    // Measured once it has settled onto the slope and its tires have taken up
    // the load (2 s), along the slope (the horizontal figure over cos t).
    const int settle = 500;
    float y0 = 0, v1 = 0;
    for (int i = 0; i < steps; ++i) {
        car.Step(kDt, 0, pedal);
        // At 2 s the sideways speed and position are taken as the baseline.
        if (i + 1 == settle) {
            v1 = car.s().velocity(1, 0);
            y0 = car.s().position(1, 0);
        }
        // From the baseline on, one sample every 25 steps (0.1 s).
        if (i + 1 >= settle && (i + 1) % 25 == 0) {
            r.time.push_back((i + 1) * kDt);
            r.slide.push_back(y0 - car.s().position(1, 0));
        }
    }
    const float alongSlope = std::sqrt(1 + grade * grade);
    // The mean change of Y velocity over the time after the baseline, negated so sliding towards
    // -Y, downhill, is positive, then scaled by the square root of 1 + grade squared: a grade of
    // 0.5 multiplies it by about 1.118. It needs more steps than settle, else the time is zero or
    // negative.
    r.acceleration = -(car.s().velocity(1, 0) - v1) / ((steps - settle) * kDt) * alongSlope;
    return r;
}

StepSizeRun RunStepSize(const std::string& definition, float dt, float seconds) {
    StepSizeRun r;
    r.dt = dt;
    // Both runs take the same rounded number of steps.
    const long steps = std::lround(seconds / dt);
    {
        Car car(definition);
        for (long i = 0; i < steps; ++i) {
            car.Step(dt, 0, -0.5f);
            r.maxHeight = std::max(r.maxHeight, car.s().position(2, 0));
        }
        r.straight = car.s().position(0, 0);
        // finite is ANDed over both runs, so one failing run makes it false.
        r.finite = r.finite && car.Finite();
    }
    {
        // Half throttle, steering left and right every 2 s from the 4th second.
        Car car(definition);
        for (long i = 0; i < steps; ++i) {
            const double t = i * static_cast<double>(dt);
            // phase is the whole number of 2 s periods; 1e-9 keeps a time that falls just short of
            // a multiple of 2 in the right period. Phases 0 and 1 give 0, phase 2 (t = 4.0) gives
            // -0.1, phase 3 gives 0.1, and so on alternating.
            const int phase = static_cast<int>(std::floor(t / 2.0 + 1e-9));
            const float steer = phase < 2 ? 0.0f : (phase % 2 ? 0.1f : -0.1f);
            car.Step(dt, steer, -0.5f);
            r.maxHeight = std::max(r.maxHeight, car.s().position(2, 0));
        }
        // The final distance from the world origin in the horizontal plane.
        r.weave = std::hypot(car.s().position(0, 0), car.s().position(1, 0));
        r.finite = r.finite && car.Finite();
    }
    return r;
}

}  // namespace manoeuvre
