/*
 * Lane-keeping control: each step turns the road-relative pose into a lane error fed through a
 * steering PID, and the speed error through a pedal PID whose signed output splits into throttle
 * and brake. Both Pid structs carry their integral and previous error between calls, so
 * lane_keeper_init must run first.
 */
#include "lane_keeper.h"

#include <math.h>

static const double kPi = 3.14159265358979323846;

/* Example: 4 rad becomes 4 - 2π ≈ -2.28. */
static double wrap(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

static double clamp(double v, double limit) {
    return v > limit ? limit : (v < -limit ? -limit : v);
}

static double pid_step(struct Pid* p, double error, double h) {
    /* The first call and any h ≤ 0 contribute no derivative. */
    double derivative = p->started && h > 0 ? (error - p->previous) / h : 0.0;
    double out = p->kp * error + p->ki * p->integral + p->kd * derivative;
    p->previous = error;
    p->started = 1;
    /* The output above uses the integral from before this error is added. */
    if (fabs(out) < p->limit) p->integral += error * h; /* no wind-up while saturated */
    return clamp(out, p->limit);
}

void lane_keeper_init(struct LaneKeeper* k) {
    struct Pid steering = {0.08, 0.005, 0.01, 0.6545, 0, 0, 0};
    struct Pid pedal = {0.3, 0.05, 0.0, 1.0, 0, 0, 0};
    k->lane = -1.75;
    k->speed = 10.0;
    k->look_ahead = 4.0;
    k->steering = steering;
    k->pedal = pedal;
    k->steer = k->throttle = k->brake = k->lane_error = 0;
}

void lane_keeper_step(struct LaneKeeper* k, double road_offset, double road_heading, double yaw,
                      double forward_speed, double h) {
    /* The road's offset and heading point one way along it: turn them round
       when the car drives the other way. */
    double heading = wrap(yaw - road_heading);
    double lateral = road_offset;
    double pedal;
    /* Example: a heading of 3 rad flips the offset's sign and becomes 3 - π ≈ -0.14. */
    if (fabs(heading) > kPi / 2) {
        lateral = -road_offset;
        heading = wrap(heading - kPi);
    }
    k->lane_error = k->lane - lateral;
    k->steer = pid_step(&k->steering, k->lane_error - k->look_ahead * sin(heading), h);
    pedal = pid_step(&k->pedal, k->speed - forward_speed, h);
    k->throttle = pedal > 0 ? pedal : 0;
    k->brake = pedal < 0 ? -pedal : 0;
}
