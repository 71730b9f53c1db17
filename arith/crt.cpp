// (not yet implemented)
