# as11: the AS-11 validator (empty until built).
