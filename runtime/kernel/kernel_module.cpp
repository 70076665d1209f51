// The kernel replacement: memory window, title image, kernel exports.
