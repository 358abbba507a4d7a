// The precompiled headers' donor targets need one source to build their header from.
