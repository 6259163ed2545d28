// The maintenance protocol of the camera (unit 23).
