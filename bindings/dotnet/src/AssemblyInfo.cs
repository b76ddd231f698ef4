// The assembly's identity. Its version is Library.BindingVersion, the one
// place that names it; it follows the version of the native library.
using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("Tolma.Net")]
[assembly: AssemblyDescription(".NET binding of tolma, the client library for the Varnek tax-filing service")]
[assembly: AssemblyCompany("The tolma developers")]
[assembly: AssemblyProduct("tolma")]
[assembly: AssemblyCopyright("Copyright (C) 2026 The tolma developers")]
[assembly: AssemblyVersion(Tolma.Library.BindingVersion)]
[assembly: AssemblyFileVersion(Tolma.Library.BindingVersion)]
[assembly: AssemblyInformationalVersion(Tolma.Library.BindingVersion)]
[assembly: CLSCompliant(true)]
[assembly: ComVisible(false)]
// The tests check the table that maps status codes to exception classes.
[assembly: InternalsVisibleTo("Tolma.Net.Tests")]
