// Prints the version of the .NET assembly that the first argument names,
// as its metadata holds it (e.g. 1.0.0.0).
static class AssemblyVersion
{
    static void Main(string[] arguments)
    {
        System.Console.WriteLine(System.Reflection.AssemblyName.GetAssemblyName(arguments[0]).Version);
    }
}
