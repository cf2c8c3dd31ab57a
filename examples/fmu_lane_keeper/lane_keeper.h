/* A lane keeper: PID steering onto a lane of the road and PI speed control. */
#ifndef LANE_KEEPER_H
#define LANE_KEEPER_H

#ifdef __cplusplus
extern "C" {
#endif

struct Pid {
    double kp, ki, kd, limit;
    double integral, previous;
    int started;
};

struct LaneKeeper {
    /* Parameters. */
    double lane;         /* lane centre, m left of the road's centre line (-1.75: right lane) */
    double speed;        /* target speed, m/s */
    double look_ahead;   /* m of lateral error per unit of sin(heading error) */
    struct Pid steering; /* lane error (m) -> steering angle (rad) */
    struct Pid pedal;    /* speed error (m/s) -> pedal (+ throttle, - brake) */
    /* Outputs. */
    double steer, throttle, brake;
    double lane_error;
};

void lane_keeper_init(struct LaneKeeper* k);
/* One controller step of h seconds. road_offset and road_heading as the
   simulator measures them, yaw the car's heading, speed along the heading. */
void lane_keeper_step(struct LaneKeeper* k, double road_offset, double road_heading, double yaw,
                      double forward_speed, double h);

#ifdef __cplusplus
}
#endif

#endif
