// The kernel replacement grows here.
