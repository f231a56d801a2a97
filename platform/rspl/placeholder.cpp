// Defines one zero-initialised global int and holds no other code.
int rspl_placeholder;
