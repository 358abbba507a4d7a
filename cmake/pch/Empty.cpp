// SPDX-License-Identifier: GPL-3.0-or-later
// The precompiled headers' donor targets need one source to build their header from.
