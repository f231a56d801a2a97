// Defines a single global integer that starts at zero.
int hiir_placeholder;
