// libKorvanel.so is the whole engine archive linked as one shared object; this unit only gives
// the shared target a source of its own.
